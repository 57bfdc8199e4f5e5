/*
 * Draws the Library tab: an open detail's name above its list, or else the category chips above
 * the category's list. The chips run left to right from x 24, each as wide as its label plus 28
 * px, with 10 px between them. Only the selected chip gets a rounded background and the full text
 * colour.
 */
#include "ui/app/library/library_view.hpp"

#include "ui/app/list_view.hpp"

namespace quavermix::ui {
namespace {

void draw_category_chips(Painter& p, LibraryCategory current) {
  auto& s = p.surface;
  const auto& t = p.theme;
  std::int32_t x = 24;
  for (unsigned k = 0; k < 3; ++k) {
    // The three labels are read as consecutive TextIds from CategoryPlaylists, in the order of
    // LibraryCategory's values.
    const auto label = p.text(static_cast<TextId>(static_cast<unsigned>(TextId::CategoryPlaylists) + k));
    const bool selected = static_cast<unsigned>(current) == k;
    const std::uint8_t style = selected ? kSemiBold : kRegular;
    const std::int32_t w = p.fonts.text_width(label, 15, style) + 28;
    if (selected) s.fill_round_rect(x, 71, w, 30, 15, t.raised);
    p.fonts.draw_text(s, label, x + 14, 78, 15, style, selected ? t.text : t.text_muted);
    x += w + 10;
  }
}

}  // namespace

void draw_library_content(Painter& p, const LibraryScreen& library) {
  if (library.detail) {
    p.fonts.draw_text_fit(p.surface, library.detail->name, 24, 72, 20, kBold, p.theme.text, 1180);
    // Under the name the list starts at 116, against 120 under the chips.
    draw_list_view(p, 116, library.detail->list, TextId::NothingHere);
    return;
  }
  draw_category_chips(p, library.category);
  draw_list_view(p, 120, library.list, TextId::NothingHere);
}

}  // namespace quavermix::ui
