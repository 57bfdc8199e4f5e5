/*
 * Paints a frame into widget.canvas in a fixed order: the cached backdrop, then the track or
 * no-track content, then the buttons. write_widget_frame then copies it to the canvas file with
 * pwrite, but only when it differs from the last written copy, and it stops for good after
 * kMaxCanvasWriteFailures failures in a row. draw_widget pairs the two steps. Its StateWatch
 * overload takes the clock before reading the state under the watch, and the final frame is an
 * idle state carrying a message.
 */
#include "daemon/widget/widget_frame.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/files.hpp"
#include "daemon/base/log.hpp"
#include "ipc/clock.hpp"

namespace quavermix::daemon {
namespace {

constexpr std::uint32_t kWhite = rgb(255, 255, 255);
constexpr std::uint32_t kBackgroundGrey = rgb(48, 48, 48);
constexpr std::uint32_t kHintGrey = rgb(176, 176, 176);
constexpr std::uint32_t kDimGrey = rgb(120, 120, 120);
constexpr std::uint32_t kBarGrey = rgb(80, 80, 80);
constexpr std::uint32_t kPlaceholderGrey = rgb(70, 70, 70);
constexpr std::uint32_t kNoteGrey = rgb(160, 160, 160);
constexpr std::uint32_t kTimeGrey = rgb(150, 150, 150);
constexpr std::uint32_t kProgressGreen = rgb(46, 204, 113);

// The bar spans x 30 to 510, and the total time is right-aligned to that end.
constexpr std::uint32_t kBarX = 30, kBarY = 130, kBarWidth = 480, kBarHeight = 6;

void draw_backdrop(HomeWidget& w) {
  // The first call, or any call while backdrop does not hold a whole canvas, paints the background
  // over zeroed bytes and keeps a copy. Later frames only memcpy that copy, so a background
  // changed afterwards is not seen until backdrop is cleared.
  if (w.backdrop.size() != kCanvasBytes) {
    std::fill(w.canvas.begin(), w.canvas.end(), std::uint8_t{0});
    if (w.background)
      blit_image(w.view(), *w.background, 0, 0);
    else
      fill_rect(w.view(), 0, 0, kCanvasWidth, kCanvasHeight, kBackgroundGrey);
    w.backdrop = w.canvas;
    return;
  }
  std::memcpy(w.canvas.data(), w.backdrop.data(), kCanvasBytes);
}

void draw_no_track(HomeWidget& w, const ipc::State& state) {
  CanvasView c = w.view();
  draw_text(c, w.text, FontId::Bold, "Quavermix", 28, 30, 40, kWhite, 480);
  // A message in the state replaces the default hint line.
  const std::string_view hint = state.message ? std::string_view(*state.message)
                                              : std::string_view("Chọn \"TrimUI Smart Pro S\" trong Spotify");
  draw_text(c, w.text, FontId::Regular, hint, 18, 30, 84, kHintGrey, 480);
  draw_text(c, w.text, FontId::Regular, "Bấm A để mở Quavermix", 16, 30, 160, kDimGrey, 480);
  fill_rect(c, kBarX, kBarY, kBarWidth, kBarHeight, kBarGrey);
}

void draw_track(HomeWidget& w, const ipc::State& state, const ipc::Track& track, std::uint64_t now_ms) {
  CanvasView c = w.view();
  // The placeholder fills the same box the cover would and puts a note glyph in it.
  if (const WidgetImage* cover = load_widget_cover(w.cover_cache, track.cover_path)) {
    draw_rounded_cover(c, *cover, 26, 22);
  } else {
    fill_rect(c, 26, 22, kCoverSide, kCoverSide, kPlaceholderGrey);
    draw_text(c, w.text, FontId::Bold, "♪", 36, 58, 50, kNoteGrey, 60);
  }
  draw_text(c, w.text, FontId::Bold, track.title, 26, 140, 30, kWhite, 370);
  draw_text(c, w.text, FontId::Regular, track.artists, 20, 140, 66, kHintGrey, 370);
  draw_text(c, w.text, FontId::Regular, "Nội dung từ Spotify", 14, 140, 96, kDimGrey, 370);

  const std::uint32_t position = state.estimate_position_ms(now_ms);
  const std::uint32_t duration = track.duration_ms;
  fill_rect(c, kBarX, kBarY, kBarWidth, kBarHeight, kBarGrey);
  // The 64-bit product avoids overflow for long positions. For example, position 90000 with
  // duration 180000 gives 90000 * 480 / 180000 = 240 px. A zero duration divides by 1 and is
  // capped at the full 480.
  const std::uint64_t p = std::min<std::uint64_t>(std::uint64_t{position} * kBarWidth / std::max(duration, 1u), kBarWidth);
  // A zero-width fill is skipped, so the bar stays grey at the start.
  if (p > 0) fill_rect(c, kBarX, kBarY, static_cast<std::uint32_t>(p), kBarHeight, kProgressGreen);

  draw_text(c, w.text, FontId::Regular, format_mm_ss(position), 16, 30, 146, kTimeGrey, 100);
  const std::string total = duration == 0 ? std::string("--:--") : format_mm_ss(duration);
  const std::uint32_t width = text_width(w.text, FontId::Regular, total, 16);
  // The total is right-aligned to x = 510. A width of 40 draws at 470, and the min keeps the
  // unsigned x from wrapping when the text is wider than 510.
  draw_text(c, w.text, FontId::Regular, total, 16, 510 - std::min(width, 510u), 146, kTimeGrey, 100);
}

void draw_buttons(HomeWidget& w, const ipc::State& state) {
  for (std::uint32_t i = 0; i < kWidgetButtons; ++i) {
    const std::string name = button_icon_name(w, state, i);
    // Button centres are 100 px apart starting at x = 70, and each icon is centred on (cx, 200).
    const std::int32_t cx = 70 + 100 * static_cast<std::int32_t>(i);
    if (auto it = w.skins.find(name); it != w.skins.end()) {
      const WidgetImage& icon = it->second;
      blit_image(w.view(), icon, cx - static_cast<std::int32_t>(icon.width / 2),
                 200 - static_cast<std::int32_t>(icon.height / 2));
    } else {
      const bool lit = w.focused && w.focus_index == i;
      // Without a skin icon, a 24 x 24 square is centred the same way and drawn white when it has
      // the focus.
      fill_rect(w.view(), static_cast<std::uint32_t>(cx - 12), 188, 24, 24, lit ? kWhite : kTimeGrey);
    }
  }
}

// Partial writes continue at the next offset, and EINTR retries. A zero-byte write is treated as
// an error so the loop cannot spin.
Status pwrite_whole(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{errno_text(errno)};
    }
    if (n == 0) return Error{"failed to write whole buffer"};
    done += static_cast<std::size_t>(n);
  }
  return ok_status();
}

}  // namespace

// 125000 ms gives "02:05" and 3600000 ms gives "60:00", because the minutes are never wrapped.
std::string format_mm_ss(std::uint32_t ms) { return fmt::format("{:02}:{:02}", ms / 60000, ms / 1000 % 60); }

std::string button_icon_name(const HomeWidget& widget, const ipc::State& state, std::uint32_t i) {
  std::string_view base;
  switch (i) {
    case 0:
      // Shuffle wins over any repeat mode. Without shuffle, Context, Track and anything else map
      // to the three repeat icons.
      base = state.shuffle                                  ? "btn-random"
             : state.repeat == ipc::RepeatMode::Context ? "btn-cycle"
             : state.repeat == ipc::RepeatMode::Track   ? "btn-single-cycle"
                                                          : "btn-sequence";
      break;
    case 1: base = "btn-prev"; break;
    case 2: base = state.playing ? "btn-pause" : "btn-play"; break;
    case 3: base = "ic-next"; break;
    default:
      // Any index from 4 up is the like button, shown as added only when liked_uri equals the
      // current track's uri.
      base = state.track && widget.liked_uri == state.track->uri ? "btn-added-favorite" : "btn-add-favorite";
      break;
  }
  // The 'f' or 'n' suffix matches the focused and normal icon names the skins are loaded under.
  return fmt::format("{}-{}", base, widget.focused && widget.focus_index == i ? 'f' : 'n');
}

void compose_widget_frame(HomeWidget& widget, const ipc::State& state, std::uint64_t now_ms) {
  draw_backdrop(widget);
  if (state.track)
    draw_track(widget, state, *state.track, now_ms);
  else
    draw_no_track(widget, state);
  draw_buttons(widget, state);
}

void write_widget_frame(HomeWidget& widget) {
  // Comparing the whole canvas skips the write for an unchanged frame. Once failures reach the
  // limit, nothing here resets the count, so writing stops.
  if (widget.canvas == widget.last_written || widget.write_failures >= kMaxCanvasWriteFailures) return;
  Status written = pwrite_whole(widget.canvas_fd.get(), widget.canvas);
  if (written) {
    widget.write_failures = 0;
    // last_written changes only on success, so a failed frame is written again on the next call
    // even if the canvas has not changed.
    widget.last_written = widget.canvas;
    return;
  }
  ++widget.write_failures;
  log::widget().warn("widget: write canvas: {}", written.error());
  // Comparing with == reports the shutdown warning only once, on the failure that reaches the
  // limit.
  if (widget.write_failures == kMaxCanvasWriteFailures)
    log::widget().warn("widget: off, canvas keeps failing; running without the HOME widget");
}

void draw_widget(HomeWidget& widget, const ipc::State& state, std::uint64_t now_ms) {
  compose_widget_frame(widget, state, now_ms);
  write_widget_frame(widget);
}

void draw_widget(HomeWidget& widget, const StateWatch& state) {
  // The time is taken before the read, so the lock is not held while the clock is read.
  const std::uint64_t now = ipc::now_ms();
  state.read([&](const ipc::State& st) {
    draw_widget(widget, st, now);
    return 0;
  });
}

void draw_final_widget_frame(std::optional<HomeWidget>& widget) {
  if (!widget) return;
  // A default State has no track, so this draws the no-track frame with the message as its hint.
  ipc::State idle;
  idle.message = "Đã tắt nhạc";
  draw_widget(*widget, idle, ipc::now_ms());
}

}  // namespace quavermix::daemon
