/*
 * Draws the menu over a dimmed screen. A panel holds the title and one 64 px entry per MenuEntry,
 * every 72 px, each with its label and hint. The selected entry is outlined by an accent rect,
 * with the panel colour inset 3 px inside it. The menu's footer hints are drawn last.
 */
#include "ui/app/screens.hpp"

#include "ui/app/chrome.hpp"

namespace quavermix::ui {

void draw_menu_overlay(Painter& p, const Menu& menu) {
  auto& s = p.surface;
  const auto& t = p.theme;
  // By MenuEntry.
  static constexpr TextId kEntries[][2] = {
      {TextId::MenuExitKeepPlaying, TextId::MenuExitKeepPlayingHint},
      {TextId::MenuStopAndExit, TextId::MenuStopAndExitHint},
      {TextId::MenuSettings, TextId::MenuSettingsHint},
      {TextId::MenuBack, TextId::MenuBackHint},
  };
  s.dim(t.black);
  s.fill_round_rect(380, 157, 520, 366, 12, t.raised);
  p.fonts.draw_text(s, p.text(TextId::MenuTitle), 404, 177, 22, kBold, t.text);
  for (std::size_t k = 0; k < kMenuEntries; ++k) {
    // Entry 3 lands at y 227 + 216 = 443.
    const std::int32_t y = 227 + 72 * static_cast<std::int32_t>(k);
    if (k == static_cast<std::size_t>(menu.entry)) {
      s.fill_round_rect(404, y, 472, 64, 8, t.accent);
      s.fill_round_rect(407, y + 3, 466, 58, 6, t.raised_strong);
    }
    p.fonts.draw_text(s, p.text(kEntries[k][0]), 420, y + 10, 17, kSemiBold, t.text);
    p.fonts.draw_text(s, p.text(kEntries[k][1]), 420, y + 36, 14, kRegular, t.text_secondary);
  }
  draw_footer(p, hints::kMenu);
}

}  // namespace quavermix::ui
