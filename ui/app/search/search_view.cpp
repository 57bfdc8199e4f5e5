/*
 * Draws the Search tab: the query box, or its prompt when the query is empty, then the keyboard,
 * then either the recent searches or the result list. The selection is drawn only on the part that
 * has focus, so the keyboard and the list never both show a highlighted item.
 */
#include "ui/app/search/search_view.hpp"

#include <string>

#include "ui/app/list_view.hpp"
#include "ui/app/search/keyboard.hpp"

namespace quavermix::ui {
namespace {

std::string key_label(Painter& p, const KeyboardKey& key, bool telex) {
  using K = KeyboardKey::Kind;
  switch (key.kind) {
    // Lower-case letters are upper-cased by offset, so 'q' is labelled "Q".
    case K::Letter: return std::string(1, static_cast<char>(key.letter - 'a' + 'A'));
    case K::Space: return std::string(p.text(TextId::KeySpace));
    case K::Delete: return std::string(p.text(TextId::KeyDelete));
    // The language key shows the mode in use now: VN while Telex composition is on.
    case K::Language: return telex ? "VN" : "EN";
    case K::Go: break;
  }
  return std::string(p.text(TextId::KeyGo));
}

void draw_keyboard(Painter& p, const SearchScreen& search) {
  auto& s = p.surface;
  const auto& t = p.theme;
  for (std::size_t r = 0; r < kKeyboardRows; ++r) {
    // Rows are 56 px apart from y 140. Letter keys are 60 px wide and special keys 150 px, each
    // followed by an 8 px gap, so row 0 ends at x 696 and row 3 at x 648.
    const std::int32_t y = 140 + 56 * static_cast<std::int32_t>(r);
    const std::int32_t w = r == 3 ? 150 : 60;
    std::int32_t x = 24;
    for (std::size_t c = 0; c < keyboard_row_len(r); ++c, x += w + 8) {
      // The key highlight shows only while the keyboard has focus, drawn as inverted colours.
      const bool selected =
          search.focus == SearchFocus::Keyboard && r == search.keyboard_row && c == search.keyboard_col;
      s.fill_round_rect(x, y, w, 48, 6, selected ? t.text : t.raised);
      p.fonts.draw_text_centred(s, key_label(p, keyboard_key_at(r, c), search.telex), x + w / 2, y + 15, 16, kSemiBold,
                                selected ? t.black : t.text);
    }
  }
}

void draw_history(Painter& p, const SearchScreen& search) {
  const auto& t = p.theme;
  // The label sits at y 380, the same top as the results, which the history replaces.
  p.fonts.draw_text(p.surface, p.text(TextId::RecentSearches), 24, 380, 14, kSemiBold, t.text_muted);
  for (std::size_t i = 0; i < search.history.size(); ++i) {
    // Entries are 46 px apart from y 410; with 8 entries the last starts at y 732.
    const std::int32_t y = 410 + 46 * static_cast<std::int32_t>(i);
    if (search.focus == SearchFocus::List && i == search.history_cursor) {
      p.surface.fill_round_rect(24, y, 1232, 40, 8, t.panel);
      p.fonts.draw_text(p.surface, search.history[i], 40, y + 10, 15, kSemiBold, t.text);
    } else {
      p.fonts.draw_text(p.surface, search.history[i], 40, y + 10, 15, kRegular, t.text_secondary);
    }
  }
}

}  // namespace

void draw_search_content(Painter& p, const SearchScreen& search) {
  auto& s = p.surface;
  const auto& t = p.theme;
  s.fill_round_rect(24, 76, 1232, 44, 8, t.panel);
  if (search.query.empty()) {
    p.fonts.draw_text(s, p.text(TextId::SearchPrompt), 40, 88, 17, kRegular, t.text_muted);
  } else {
    p.fonts.draw_text(s, search.query, 40, 88, 17, kSemiBold, t.text);
  }
  draw_keyboard(p, search);
  if (search.shows_history()) {
    draw_history(p, search);
  } else {
    draw_list_view(p, kSearchResultsTop, search.results, TextId::NoResults);
  }
}

}  // namespace quavermix::ui
