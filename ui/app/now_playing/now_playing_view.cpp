/*
 * Draws the Now playing tab and its queue overlay from the NowPlayingScreen and the daemon's
 * state, at fixed coordinates. Nothing is drawn without state. The tab shows the cover or a
 * placeholder on the left and the device line, then either a no-track message or the title,
 * progress bar, play-order and transport buttons, volume bar and output line. The overlay shows a
 * window of up to eight queue rows that follows queue_cursor, with footer hints that depend on
 * whether any rows exist.
 */
#include "ui/app/now_playing/now_playing_view.hpp"

#include <algorithm>
#include <string>

#include "ui/app/chrome.hpp"
#include "ui/fb/icons.hpp"
#include "ui/text/format_mmss.hpp"

namespace quavermix::ui {
namespace {

void draw_shuffle(Painter& p, bool on) {
  auto& s = p.surface;
  const auto c = on ? p.theme.accent : p.theme.text_secondary;
  // Two crossing strokes end in arrowheads at x 676; a dot below marks shuffle as on.
  s.draw_line(647, 465.1f, 673, 446.9f, 2.2f, c);
  s.draw_line(647, 446.9f, 657.4f, 455.35f, 2.2f, c);
  s.draw_line(662.6f, 457.3f, 673, 465.1f, 2.2f, c);
  s.fill_triangle(676, 446.9f, 669, 439.75f, 669, 454.05f, c);
  s.fill_triangle(676, 465.1f, 669, 457.95f, 669, 472.25f, c);
  if (on) s.fill_circle(660, 478, 3, p.theme.accent);
}

void draw_repeat(Painter& p, ipc::RepeatMode mode) {
  auto& s = p.surface;
  const bool on = mode != ipc::RepeatMode::Off;
  const auto c = on ? p.theme.accent : p.theme.text_secondary;
  // Four strokes form a loop with two arrowheads; Track mode also puts a "1" inside it.
  s.draw_line(1027, 446.9f, 1047.8f, 446.9f, 2.2f, c);
  s.draw_line(1053, 452.36f, 1053, 465.1f, 2.2f, c);
  s.draw_line(1053, 465.1f, 1032.2f, 465.1f, 2.2f, c);
  s.draw_line(1027, 459.64f, 1027, 446.9f, 2.2f, c);
  s.fill_triangle(1051.7f, 446.9f, 1045.2f, 441.9f, 1045.2f, 451.9f, c);
  s.fill_triangle(1028.3f, 465.1f, 1034.8f, 460.1f, 1034.8f, 470.1f, c);
  if (on) s.fill_circle(1040, 478, 3, p.theme.accent);
  if (mode == ipc::RepeatMode::Track) p.fonts.draw_text_centred(s, "1", 1040, 448, 11, kBold, p.theme.accent);
}

void draw_progress(Painter& p, const ipc::State& st, std::uint64_t now_ms) {
  auto& s = p.surface;
  const auto& t = p.theme;
  // The position is the state's estimate at now_ms, so the bar moves between state updates.
  const std::uint32_t pos = st.estimate_position_ms(now_ms);
  const std::uint32_t dur = st.track->duration_ms;
  s.fill_round_rect(468, 356, 764, 6, 3, t.inactive);
  // The fraction is capped at 1, so a position past the duration stays within the 764 px bar, and
  // a zero duration shows it empty. Position 90000 of 180000 gives q 0.5 and w 382.
  const float q = dur == 0 ? 0.0f : std::min(static_cast<float>(pos) / static_cast<float>(dur), 1.0f);
  const auto w = static_cast<std::int32_t>(q * 764.0f);
  // The filled part is at least 6 px wide so its rounded ends still draw; the knob uses w itself.
  s.fill_round_rect(468, 356, w > 6 ? w : 6, 6, 3, t.text);
  s.fill_circle(468 + w, 359, 7, t.text);
  p.fonts.draw_text(s, format_mmss(pos), 468, 372, 13, kRegular, t.text_secondary);
  p.fonts.draw_text_right(s, format_mmss(dur), 1232, 372, 13, kRegular, t.text_secondary);
}

}  // namespace

void draw_now_playing_content(Painter& p, const NowPlayingScreen& screen, const std::optional<ipc::State>& state,
                              std::uint64_t now_ms) {
  auto& s = p.surface;
  const auto& t = p.theme;
  if (!state) return;
  const auto& st = *state;
  if (screen.cover_large) {
    s.blit_image(*screen.cover_large, 48, 178);
  } else {
    s.fill_round_rect(48, 178, 380, 380, 8, t.raised);
    draw_music_note_icon(s, 238, 368, 40, t.inactive);
  }
  p.fonts.draw_text(s, p.text(TextId::PlayingOn), 468, 92, 13, kRegular, t.text_secondary);
  p.fonts.draw_text_fit(s, st.device_name, 468, 110, 15, kSemiBold, t.text, 764);

  // With no track, only the message and its hint are drawn, the hint wrapped to 764 px in 26 px
  // lines.
  if (!st.track) {
    p.fonts.draw_text(s, p.text(TextId::NothingPlaying), 468, 256, 30, kBold, t.text);
    std::int32_t y = 306;
    for (const auto& line : p.fonts.wrap_words(p.text(TextId::NothingPlayingHint), 764)) {
      p.fonts.draw_text(s, line, 468, y, 17, kRegular, t.text_secondary);
      y += 26;
    }
    return;
  }
  const auto& track = *st.track;
  p.fonts.draw_text_fit(s, track.title, 468, 236, 36, kBold, t.text, 764);
  // Episodes get the localised podcast word before the artists.
  const std::string subtitle =
      track.is_episode ? std::string(p.text(TextId::Podcast)) + " · " + track.artists : track.artists;
  p.fonts.draw_text_fit(s, subtitle, 468, 286, 20, kRegular, t.text_secondary, 764);
  draw_progress(p, st, now_ms);

  draw_shuffle(p, st.shuffle);
  draw_prev_icon(s, 755, 456, 16, t.text);
  s.fill_circle(850, 456, 36, t.text);
  // The centre button shows pause while playing and play otherwise; the play icon sits 3 px right
  // of the circle's centre.
  if (st.playing) {
    draw_pause_icon(s, 850, 456, 15, t.black);
  } else {
    draw_play_icon(s, 853, 456, 15, t.black);
  }
  draw_next_icon(s, 945, 456, 16, t.text);
  draw_repeat(p, st.repeat);

  draw_speaker_icon(s, 477, 636, 8, t.text_secondary);
  s.fill_round_rect(494, 634, 120, 4, 2, t.inactive);
  // Volume is scaled to the 120 px bar, so 50 gives 60 px; the filled part is at least 4 px.
  const std::int32_t vw = st.volume * 120 / 100;
  s.fill_round_rect(494, 634, vw > 4 ? vw : 4, 4, 2, t.text);

  const std::string output = std::string(p.text(TextId::PlayingOn)) + " TrimUI · " + st.output;
  p.fonts.draw_text_right(s, output, 1232, 626, 13, kRegular, t.accent);
  p.fonts.draw_text_right(s, p.text(TextId::ContentFromSpotify), 1232, 646, 11, kRegular, t.text_muted);
}

void draw_queue_overlay(Painter& p, const NowPlayingScreen& screen, const std::optional<ipc::State>& state) {
  auto& s = p.surface;
  const auto& t = p.theme;
  s.dim(t.black);
  s.fill_round_rect(816, 80, 440, 504, 12, t.raised);
  p.fonts.draw_text(s, p.text(TextId::QueueTitle), 840, 100, 20, kBold, t.text);
  const auto view = screen.queue_view(state);
  const std::size_t n = view.rows.size();
  // An empty queue gets its message and the empty-queue footer hints.
  if (n == 0) {
    p.fonts.draw_text(s, p.text(TextId::QueueEmpty), 840, 148, 15, kRegular, t.text_secondary);
    draw_footer(p, hints::kQueueEmpty);
    return;
  }
  // The cursor is clamped to the last row because the queue may be shorter now than when it moved.
  // The window keeps the cursor on its eighth row once the cursor passes 7, so cursor 10 shows
  // rows 3 to 10.
  const std::size_t c = std::min(screen.queue_cursor, n - 1);
  const std::size_t first = c > 7 ? c - 7 : 0;
  for (std::size_t i = first; i < n && i < first + 8; ++i) {
    const std::int32_t y = 144 + 48 * static_cast<std::int32_t>(i - first);
    const auto& row = view.rows[i];
    std::uint8_t style = kRegular;
    std::uint32_t colour = t.text;
    // Row 0, the current track, is drawn semi-bold in the accent colour. The selected row gets a
    // raised background and keeps the accent colour only when it is row 0.
    if (i == c) {
      s.fill_round_rect(828, y - 6, 416, 44, 8, t.raised_strong);
      style = kSemiBold;
      colour = c == 0 ? t.accent : t.text;
    } else if (i == 0) {
      style = kSemiBold;
      colour = t.accent;
    }
    p.fonts.draw_text_fit(s, row.name, 840, y, 15, style, colour, 392);
    p.fonts.draw_text_fit(s, row.subtitle, 840, y + 20, 12, kRegular, t.text_muted, 392);
  }
  draw_footer(p, hints::kQueueWithRows);
}

}  // namespace quavermix::ui
