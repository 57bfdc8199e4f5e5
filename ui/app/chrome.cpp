/*
 * Draws the parts shared by every screen on the 1280-wide frame: the header or tab bar with the
 * status bar at its right, the footer of button hints, the mini player above the footer, and the
 * toast. Hint lists are fixed tables exposed as spans, so each screen picks one. draw_hint_chip
 * draws one chip and returns its width, which draw_tab_bar and draw_footer add up to place the
 * next item from left to right.
 */
#include "ui/app/chrome.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "ui/fb/icons.hpp"
#include "ui/text/format_mmss.hpp"

namespace quavermix::ui {

namespace hints {
namespace {
using T = TextId;
// Each item is the button label, whether its chip is round, and the text shown after it.
constexpr HintItem kStartupItems[] = {{"B", true, T::HintExit}, {"MENU", false, T::HintMenu}};
constexpr HintItem kHomeItems[] = {{"<>", false, T::HintSelect},   {"A", true, T::HintPlay},
                                   {"X", true, T::HintDetails},    {"Y", true, T::HintRefresh},
                                   {"B", true, T::HintBack},       {"START", false, T::HintPlayPause},
                                   {"MENU", false, T::HintMenu}};
constexpr HintItem kLibraryItems[] = {{"^v", false, T::HintSelect},        {"A", true, T::HintOpenPlay},
                                      {"X", true, T::HintLike},            {"L2 / R2", false, T::HintSwitchCategory},
                                      {"B", true, T::HintBack},            {"START", false, T::HintPlayPause},
                                      {"MENU", false, T::HintMenu}};
constexpr HintItem kSearchItems[] = {{"^v", false, T::HintSelect}, {"A", true, T::HintType},
                                     {"X", true, T::HintDeleteChar}, {"B", true, T::HintBack},
                                     {"MENU", false, T::HintMenu}};
constexpr HintItem kNowPlayingItems[] = {{"<>", false, T::HintPrevNext},     {"B", true, T::HintBack},
                                         {"A", true, T::HintLike},           {"X", true, T::HintQueue},
                                         {"Y", true, T::HintShuffleRepeat},  {"L2 / R2", false, T::HintSeek},
                                         {"START", false, T::HintPlayPause}, {"MENU", false, T::HintMenu}};
constexpr HintItem kSettingsItems[] = {{"^v", false, T::HintSelect}, {"A", true, T::HintConfirm},
                                       {"B", true, T::HintBack},     {"SELECT", false, T::HintNowPlaying},
                                       {"MENU", false, T::HintMenu}};
constexpr HintItem kQueueWithRowsItems[] = {{"^v", false, T::HintSelect}, {"A", true, T::HintPlay},
                                            {"X", true, T::HintClose},    {"B", true, T::HintClose}};
constexpr HintItem kQueueEmptyItems[] = {{"X", true, T::HintClose}, {"B", true, T::HintClose}};
constexpr HintItem kMenuItems[] = {{"^v", false, T::HintSelect}, {"A", true, T::HintConfirm},
                                   {"B", true, T::HintCloseMenu}};
}  // namespace
const std::span<const HintItem> kStartup = kStartupItems;
const std::span<const HintItem> kHome = kHomeItems;
const std::span<const HintItem> kLibrary = kLibraryItems;
const std::span<const HintItem> kSearch = kSearchItems;
const std::span<const HintItem> kNowPlaying = kNowPlayingItems;
const std::span<const HintItem> kSettings = kSettingsItems;
const std::span<const HintItem> kQueueWithRows = kQueueWithRowsItems;
const std::span<const HintItem> kQueueEmpty = kQueueEmptyItems;
const std::span<const HintItem> kMenu = kMenuItems;
}  // namespace hints

namespace {

// A one-pixel separator on the header's last row.
void header_line(Painter& p) { p.surface.fill_rect(0, kHeaderHeight - 1, 1280, 1, p.theme.separator); }

}  // namespace

void draw_header(Painter& p, const StatusInfo& status) {
  p.fonts.draw_text(p.surface, "Quavermix", 24, 17, 16, kBold, p.theme.text);
  draw_status_bar(p, status);
  header_line(p);
}

void draw_tab_bar(Painter& p, Tab current, const StatusInfo& status) {
  // The L1 chip starts at 24, so its width plus 32 puts the first tab 8 px past its right edge.
  std::int32_t x = draw_hint_chip(p, "L1", false, 24, 28) + 32;
  for (unsigned i = 0; i < kTabCount; ++i) {
    // The label is the TextId with the same number as the tab, so the first kTabCount TextId
    // values must be the tab names in Tab order.
    const auto label = p.text(static_cast<TextId>(i));
    if (static_cast<Tab>(i) == current) {
      const std::int32_t w = p.fonts.text_width(label, 15, kSemiBold) + 32;
      // The current tab is a pill 34 tall with radius 17, so its ends are half circles, with the
      // label in the theme's black. Every tab gets 16 px of padding on each side and an 8 px gap
      // after it.
      p.surface.fill_round_rect(x, 11, w, 34, 17, p.theme.text);
      p.fonts.draw_text(p.surface, label, x + 16, 17, 15, kSemiBold, p.theme.black);
      x += w + 8;
    } else {
      const std::int32_t w = p.fonts.text_width(label, 15, kRegular) + 32;
      p.fonts.draw_text(p.surface, label, x + 16, 17, 15, kRegular, p.theme.text_secondary);
      x += w + 8;
    }
  }
  draw_hint_chip(p, "R1", false, x, 28);
  draw_status_bar(p, status);
  header_line(p);
}

void draw_status_bar(Painter& p, const StatusInfo& status) {
  auto& s = p.surface;
  const auto& t = p.theme;
  std::int32_t r = 1256;
  // The battery is laid out right to left. The percentage text of width f ends at 1256, the
  // 24-wide body starts at 1224 - f, and its 2-wide tip sits at 1248 - f.
  if (status.battery_present) {
    const std::string pct = std::to_string(status.battery_percent) + "%";
    const std::int32_t f = p.fonts.text_width(pct, 15, kRegular);
    p.fonts.draw_text(s, pct, 1256 - f, 18, 15, kRegular, t.text_secondary);
    s.fill_round_rect(1224 - f, 21, 24, 14, 3, t.text_secondary);
    s.fill_rect(1226 - f, 23, 20, 10, t.background);
    s.fill_rect(1248 - f, 25, 2, 6, t.text_secondary);
    // The fill is at most 18 px inside the 20 px hollow: 50 percent gives 9 px, and anything that
    // rounds down to 0 still shows 1 px.
    const std::int32_t level = std::max<std::int32_t>(status.battery_percent * 18 / 100, 1);
    s.fill_rect(1227 - f, 24, level, 8, status.charging ? t.accent : t.text_secondary);
    // The next item's right edge goes 12 px left of the battery body.
    r = 1212 - f;
  }
  if (status.wifi != WifiState::Hidden) {
    const auto colour = status.wifi == WifiState::Connected ? t.text_secondary : t.inactive;
    // Three bars, each 4 px wide and 6 px apart, all ending at y 35 with heights 5, 9 and 13; the
    // rightmost ends 2 px left of r.
    for (std::int32_t k = 0; k < 3; ++k) s.fill_rect(r - 18 + 6 * k, 30 - 4 * k, 4, 5 + 4 * k, colour);
    r -= 32;
  }
  p.fonts.draw_text_right(s, status.clock, r, 18, 15, kRegular, t.text_secondary);
}

std::int32_t draw_hint_chip(Painter& p, std::string_view label, bool round, std::int32_t x, std::int32_t cy) {
  auto& s = p.surface;
  const auto& t = p.theme;
  const bool arrows = label == "<>" || label == "^v";
  std::int32_t w = 0;
  std::int32_t radius = 6;
  // Round chips are 22 px circles, arrow chips a fixed 40 px, and text chips the label width plus
  // 8 px on each side.
  if (round) {
    w = 22;
    radius = 11;
  } else if (arrows) {
    w = 40;
  } else {
    w = p.fonts.text_width(label, 11, kBold) + 16;
  }
  // A 2 px border in the muted colour surrounds an inner fill in the footer colour; the chip spans
  // cy - 11 to cy + 11.
  s.fill_round_rect(x, cy - 11, w, 22, radius, t.text_muted);
  s.fill_round_rect(x + 2, cy - 9, w - 4, 18, radius - 2, t.footer);
  // m and n are the centres of the left and right arrows, 13 px in from each edge.
  const float m = static_cast<float>(x + 13);
  const float n = static_cast<float>(x + w - 13);
  const float c = static_cast<float>(cy);
  if (label == "<>") {
    s.fill_triangle(m - 4, c, m + 3, c - 5, m + 3, c + 5, t.chip_label);
    s.fill_triangle(n + 4, c, n - 3, c - 5, n - 3, c + 5, t.chip_label);
  } else if (label == "^v") {
    s.fill_triangle(m, c - 5, m - 5, c + 3, m + 5, c + 3, t.chip_label);
    s.fill_triangle(n, c + 5, n - 5, c - 3, n + 5, c - 3, t.chip_label);
  } else {
    p.fonts.draw_text_centred(s, label, x + w / 2, cy - 8, 11, kBold, t.chip_label);
  }
  return w;
}

void draw_footer(Painter& p, std::span<const HintItem> items) {
  p.surface.fill_rect(0, 680, 1280, 40, p.theme.footer);
  std::int32_t x = 24;
  for (const auto& item : items) {
    // Each hint is its chip, a 7 px gap, its text and a 22 px gap; the chips are centred on y 700
    // in the 40-tall bar that starts at 680.
    x += draw_hint_chip(p, item.label, item.round, x, 700) + 7;
    x += p.fonts.draw_text(p.surface, p.text(item.text_id), x, 691, 13, kRegular, p.theme.text_secondary) + 22;
  }
}

void draw_mini_player(Painter& p, const std::optional<ipc::State>& state, const Thumbnail* thumbnail,
                      std::uint64_t now_ms) {
  auto& s = p.surface;
  const auto& t = p.theme;
  // The player band is 72 tall from y 608, so it ends where the footer starts at 680.
  s.fill_rect(0, 608, 1280, 72, t.panel);
  s.fill_rect(0, 608, 1280, 1, t.separator);
  if (!state || !state->track) {
    p.fonts.draw_text(s, p.text(TextId::NothingPlaying), 24, 633, 15, kRegular, t.text_secondary);
    return;
  }
  const auto& track = *state->track;
  if (thumbnail) {
    s.blit_image(*thumbnail, 24, 620);
  } else {
    s.fill_round_rect(24, 620, 48, 48, 4, t.raised);
  }
  p.fonts.draw_text_fit(s, track.title, 84, 622, 15, kSemiBold, t.text, 250);
  p.fonts.draw_text_fit(s, track.artists, 84, 646, 13, kRegular, t.text_secondary, 250);

  draw_prev_icon(s, 594, 632, 9, t.text);
  s.fill_circle(640, 632, 16, t.text);
  if (state->playing) {
    draw_pause_icon(s, 640, 632, 7, t.black);
  } else {
    draw_play_icon(s, 642, 632, 7, t.black);
  }
  draw_next_icon(s, 686, 632, 9, t.text);

  const std::uint32_t pos = state->estimate_position_ms(now_ms);
  const std::uint32_t dur = track.duration_ms;
  s.fill_round_rect(460, 662, 360, 4, 2, t.inactive);
  // A zero duration draws only the empty track and skips the division.
  if (dur != 0) {
    // The product is taken in 64 bits because position times 360 can pass the 32-bit range. A
    // position of 90000 out of 180000 gives 180 of the 360 px, and the fill is never narrower than
    // 4 px so its rounded ends show.
    const auto w = static_cast<std::int32_t>(std::uint64_t{pos} * 360 / dur);
    s.fill_round_rect(460, 662, w > 4 ? w : 4, 4, 2, t.text);
  }
  p.fonts.draw_text_right(s, format_mmss(pos), 452, 656, 12, kRegular, t.text_secondary);
  p.fonts.draw_text(s, format_mmss(dur), 828, 656, 12, kRegular, t.text_secondary);

  const std::int32_t ow = p.fonts.text_width(state->output, 13, kRegular);
  // The speaker icon sits left of the output name, which is right-aligned at 1256.
  draw_speaker_icon(s, 1234 - ow, 644, 7, t.text_secondary);
  p.fonts.draw_text_right(s, state->output, 1256, 635, 13, kRegular, t.text_secondary);
}

void draw_toast(Painter& p, std::string_view text) {
  const std::int32_t w = p.fonts.text_width(text, 15, kSemiBold);
  // The pill is 40 px wider than the text and starts at (1240 - w) / 2, so its centre is 620 + 20
  // = 640, matching the centred text.
  p.surface.fill_round_rect((1240 - w) / 2, 552, w + 40, 40, 20, p.theme.raised_strong);
  p.fonts.draw_text_centred(p.surface, text, 640, 562, 15, kSemiBold, p.theme.text);
}

}  // namespace quavermix::ui
