// The Search tab's part of the App: the on-screen keyboard, the result and history list, and
// submitting a search.
#include <algorithm>

#include "ipc/utf8.hpp"
#include "ui/app/app.hpp"
#include "ui/app/keyboard.hpp"
#include "ui/app/search_history.hpp"
#include "ui/app/telex.hpp"

namespace quavermix::ui {
namespace {

// `s` without Unicode white space at either end.
std::string_view trim_unicode_space(std::string_view s) {
  // Trims the end first, then walks whole characters from the start, with next_char advancing
  // `next`, and keeps the offset of the first non-space; "  ab " becomes "ab".
  s = ipc::trim_end_unicode_space(s);
  std::size_t at = 0;
  while (at < s.size()) {
    std::size_t next = at;
    if (!ipc::is_unicode_space(ipc::next_char(s, next))) break;
    at = next;
  }
  return s.substr(at);
}

}  // namespace

void App::submit_search() {
  const std::string t(trim_unicode_space(query));
  if (t.empty()) return;
  // Searches tracks only, with 10 as the last field. When the request is not written nothing else
  // changes, so the old results and the history stay as they were.
  if (!send_browse({PendingBrowse::Search{}}, {ipc::BrowseKind::Search{t, {"track"}, 10}})) return;
  search_results = ItemList{};
  search_results.loading = true;
  push_search_history(search_history, t);
  // A history that cannot be saved stays right in memory for this run.
  (void)save_search_history(paths_.search_history, search_history);
}

void App::handle_search(const Keys& keys) {
  if (search_focus == SearchFocus::Keyboard) {
    handle_search_keyboard(keys);
  } else {
    handle_search_list(keys);
  }
}

void App::type_key() {
  const auto key = keyboard_key_at(keyboard_row, keyboard_col);
  using K = KeyboardKey::Kind;
  switch (key.kind) {
    // Letters go through type_letter with the telex flag, which the Language key below toggles.
    case K::Letter: type_letter(query, key.letter, telex); break;
    case K::Space: query.push_back(' '); break;
    case K::Delete: remove_last_char(query); break;
    case K::Language: telex = !telex; break;
    case K::Go: submit_search(); break;
  }
}

void App::handle_search_keyboard(const Keys& keys) {
  // Clamps the column to the last key of the new row: column 9 moving to a row of 7 keys becomes
  // column 6.
  const auto cut_column = [this] { keyboard_col = std::min(keyboard_col, keyboard_row_len(keyboard_row) - 1); };
  // Left and Right repeat while held and stop at the row's ends without wrapping; Up and Down act
  // once per press.
  if (key_repeat(keys.held, keys.previous, Button::Left) && keyboard_col > 0) --keyboard_col;
  if (key_repeat(keys.held, keys.previous, Button::Right) && keyboard_col + 1 < keyboard_row_len(keyboard_row)) {
    ++keyboard_col;
  }
  if (keys.pressed(Button::Up) && keyboard_row > 0) {
    --keyboard_row;
    cut_column();
  }
  if (keys.pressed(Button::Down)) {
    if (keyboard_row + 1 < kKeyboardRows) {
      ++keyboard_row;
      cut_column();
    } else if (!search_results.items.empty() || (query.empty() && !search_history.empty())) {
      search_focus = SearchFocus::List;
      search_results.cursor = 0;
      history_cursor = 0;
    }
  }
  if (keys.pressed(Button::A)) type_key();
  if (keys.pressed(Button::X)) remove_last_char(query);
  if (keys.pressed(Button::B)) tab = Tab::NowPlaying;
}

void App::handle_search_list(const Keys& keys) {
  // This is the same test the keyboard uses, so the list being moved is the one the focus change
  // was allowed for.
  const bool on_history = query.empty() && !search_history.empty();
  const auto back_to_keyboard = [this] { search_focus = SearchFocus::Keyboard; };
  if (key_repeat(keys.held, keys.previous, Button::Up)) {
    std::size_t& cursor = on_history ? history_cursor : search_results.cursor;
    if (cursor == 0) {
      back_to_keyboard();
      // Returning here skips the rest of this frame's keys once focus is back on the keyboard.
      return;
    }
    --cursor;
  }
  if (key_repeat(keys.held, keys.previous, Button::Down)) {
    if (on_history) {
      history_cursor = wrap_index(history_cursor, 1, search_history.size());
    } else {
      list_cursor_wrap(search_results, 1);
    }
  }
  if (keys.pressed(Button::A)) {
    if (on_history) {
      if (history_cursor < search_history.size()) {
        // Picking a history entry puts it in the query and searches it again, which also pushes it
        // onto the history through submit_search.
        query = search_history[history_cursor];
        submit_search();
      }
    } else {
      play_list_from(search_results);
    }
  }
  if (keys.pressed(Button::B)) back_to_keyboard();
}

}  // namespace quavermix::ui
