/*
 * Draws an ItemList as fixed 64 px rows from a top edge down to y 608. Drawing starts at the
 * list's scroll, and the cursor row sits on a panel. A list with no items shows the loading text
 * or the given empty text instead.
 */
#include "ui/app/list_view.hpp"

#include "ui/fb/icons.hpp"

namespace quavermix::ui {

// Top 120 gives (608 - 120) / 64, which is 7 rows after truncation; a top at or below 608 gives
// none.
std::size_t list_view_rows(std::int32_t top) { return top < 608 ? static_cast<std::size_t>((608 - top) / 64) : 0; }

void draw_list_view(Painter& p, std::int32_t top, const ItemList& list, TextId empty_text) {
  auto& s = p.surface;
  const auto& t = p.theme;
  if (list.items.empty()) {
    // A list never asked for draws nothing, not even the empty text.
    if (!list.loading && !list.loaded) return;
    const auto text = p.text(list.loading ? TextId::Loading : empty_text);
    p.fonts.draw_text_centred(s, text, 640, top + 40, 17, kRegular, t.text_secondary);
    return;
  }
  const std::size_t rows = list_view_rows(top);
  std::int32_t y = top;
  for (std::size_t i = list.scroll; i < list.items.size() && i < list.scroll + rows; ++i, y += 64) {
    const auto& item = list.items[i];
    if (i == list.cursor) s.fill_round_rect(24, y, 1232, 56, 8, t.panel);
    s.fill_round_rect(40, y + 8, 48, 48, 6, t.raised);
    draw_music_note_icon(s, 64, y + 32, 16, t.inactive);
    p.fonts.draw_text_fit(s, item.name, 104, y + 12, 16, kSemiBold, t.text, 1080);
    p.fonts.draw_text_fit(s, item.subtitle, 104, y + 36, 13, kRegular, t.text_secondary, 1080);
  }
}

}  // namespace quavermix::ui
