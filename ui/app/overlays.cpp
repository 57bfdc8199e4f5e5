// The two overlays drawn over any screen: the queue view and the menu.
#include <algorithm>

#include "ui/app/app.hpp"
#include "ui/app/chrome.hpp"
#include "ui/app/screens.hpp"

namespace quavermix::ui {

// Draws the queue panel: the title, then at most 8 rows of 48 px each, or an empty-queue line when
// there are no rows.
void draw_queue_overlay(Painter& p, const App& app) {
  auto& s = p.surface;
  const auto& t = p.theme;
  s.dim(t.black);
  s.fill_round_rect(816, 80, 440, 504, 12, t.raised);
  p.fonts.draw_text(s, p.text(TextId::QueueTitle), 840, 100, 20, kBold, t.text);
  const auto view = app.queue_view();
  const std::size_t n = view.rows.size();
  if (n == 0) {
    p.fonts.draw_text(s, p.text(TextId::QueueEmpty), 840, 148, 15, kRegular, t.text_secondary);
    draw_footer(p, hints::kQueueEmpty);
    return;
  }
  // The cursor is clamped because the queue can shrink below it between frames.
  const std::size_t c = std::min(app.queue_cursor, n - 1);
  // The window ends at the cursor once the cursor passes row 7. For example, 12 rows with the
  // cursor at 10 show rows 3 to 10, with the cursor on the last slot at y 480.
  const std::size_t first = c > 7 ? c - 7 : 0;
  for (std::size_t i = first; i < n && i < first + 8; ++i) {
    const std::int32_t y = 144 + 48 * static_cast<std::int32_t>(i - first);
    const auto& row = view.rows[i];
    std::uint8_t style = kRegular;
    std::uint32_t colour = t.text;
    // Row 0 is the current track. It stays accent-coloured when selected, and is semibold and
    // accent even when not selected.
    if (i == c) {
      s.fill_round_rect(828, y - 6, 416, 44, 8, t.raised_strong);
      style = kSemiBold;
      colour = c == 0 ? t.accent : t.text;
    } else if (i == 0) {
      style = kSemiBold;
      colour = t.accent;
    }
    // Names and subtitles are fitted to 392 px so they stay inside the 440 px panel.
    p.fonts.draw_text_fit(s, row.name, 840, y, 15, style, colour, 392);
    p.fonts.draw_text_fit(s, row.subtitle, 840, y + 20, 12, kRegular, t.text_muted, 392);
  }
  draw_footer(p, hints::kQueueWithRows);
}

void draw_menu_overlay(Painter& p, const App& app) {
  auto& s = p.surface;
  const auto& t = p.theme;
  static constexpr TextId kEntries[][2] = {
      {TextId::MenuExitKeepPlaying, TextId::MenuExitKeepPlayingHint},
      {TextId::MenuStopAndExit, TextId::MenuStopAndExitHint},
      {TextId::MenuSettings, TextId::MenuSettingsHint},
      {TextId::MenuBack, TextId::MenuBackHint},
  };
  s.dim(t.black);
  s.fill_round_rect(380, 157, 520, 366, 12, t.raised);
  p.fonts.draw_text(s, p.text(TextId::MenuTitle), 404, 177, 22, kBold, t.text);
  // Entries are 72 px apart from y 227; each shows its label, with its hint 26 px below.
  for (std::size_t k = 0; k < App::kMenuEntries; ++k) {
    const std::int32_t y = 227 + 72 * static_cast<std::int32_t>(k);
    if (k == app.menu_index) {
      // The selected entry is an accent rect with a raised rect inset 3 px inside it, which leaves
      // a 3 px accent border.
      s.fill_round_rect(404, y, 472, 64, 8, t.accent);
      s.fill_round_rect(407, y + 3, 466, 58, 6, t.raised_strong);
    }
    p.fonts.draw_text(s, p.text(kEntries[k][0]), 420, y + 10, 17, kSemiBold, t.text);
    p.fonts.draw_text(s, p.text(kEntries[k][1]), 420, y + 36, 14, kRegular, t.text_secondary);
  }
  draw_footer(p, hints::kMenu);
}

}  // namespace quavermix::ui
