/*
 * Handles the Search tab's keys and requests. handle_keys routes each frame's keys to the keyboard
 * or to the list, depending on focus. Down from the keyboard's last row moves focus to the list,
 * and Up from the list's first row moves it back. submit sends a search browse request, marks the
 * results loading and records the query in the history file. apply_result later fills the results
 * from the answer or shows its error as a toast.
 */
#include "ui/app/search/search_screen.hpp"

#include <algorithm>

#include "ipc/utf8.hpp"
#include "ui/app/app.hpp"
#include "ui/app/list_view.hpp"
#include "ui/app/search/keyboard.hpp"
#include "ui/app/search/search_history.hpp"
#include "ui/app/search/telex.hpp"

namespace quavermix::ui {
namespace {

// `s` without Unicode white space at either end.
std::string_view trim_unicode_space(std::string_view s) {
  // The end is trimmed first. Then leading spaces are skipped one UTF-8 character at a time, so
  // multi-byte spaces are removed as well.
  s = ipc::trim_end_unicode_space(s);
  std::size_t at = 0;
  while (at < s.size()) {
    std::size_t next = at;
    if (!ipc::is_unicode_space(ipc::next_char(s, next))) break;
    at = next;
  }
  return s.substr(at);
}

void type_key(App& app, SearchScreen& search) {
  // Row 3 maps columns 0 to 3 to Space, Delete, Language and Go.
  const auto key = keyboard_key_at(search.keyboard_row, search.keyboard_col);
  using K = KeyboardKey::Kind;
  switch (key.kind) {
    case K::Letter: type_letter(search.query, key.letter, search.telex); break;
    case K::Space: search.query.push_back(' '); break;
    case K::Delete: remove_last_char(search.query); break;
    case K::Language: search.telex = !search.telex; break;
    case K::Go: search.submit(app); break;
  }
}

void handle_keyboard(App& app, SearchScreen& search, const Keys& keys) {
  auto& row = search.keyboard_row;
  auto& col = search.keyboard_col;
  // The column is clamped when moving to a shorter row. For example, row 0 column 9 moved down to
  // row 3 becomes column 3, which is Go.
  const auto cut_column = [&] { col = std::min(col, keyboard_row_len(row) - 1); };
  // Left and Right use key_repeat so they step while held; Up and Down act only on a press.
  if (app.key_repeat(keys, Button::Left) && col > 0) --col;
  if (app.key_repeat(keys, Button::Right) && col + 1 < keyboard_row_len(row)) ++col;
  if (keys.pressed(Button::Up) && row > 0) {
    --row;
    cut_column();
  }
  if (keys.pressed(Button::Down)) {
    if (row + 1 < kKeyboardRows) {
      ++row;
      cut_column();
    } else if (!search.results.items.empty() || search.shows_history()) {
      search.focus = SearchFocus::List;
      search.results.cursor = 0;
      search.history_cursor = 0;
    }
  }
  if (keys.pressed(Button::A)) type_key(app, search);
  if (keys.pressed(Button::X)) remove_last_char(search.query);
  // B leaves the tab for Now Playing instead of moving focus.
  if (keys.pressed(Button::B)) app.tab = Tab::NowPlaying;
}

void handle_list(App& app, SearchScreen& search, const Keys& keys) {
  // Read once before any key is handled, so every key in this frame acts on the same list.
  const bool on_history = search.shows_history();
  const auto back_to_keyboard = [&] { search.focus = SearchFocus::Keyboard; };
  // Every key of the frame is still handled after Up has given the focus back to the keyboard.
  if (app.key_repeat(keys, Button::Up)) {
    // A reference, so the decrement below moves whichever cursor is shown.
    std::size_t& cursor = on_history ? search.history_cursor : search.results.cursor;
    if (cursor == 0) {
      back_to_keyboard();
    } else {
      --cursor;
    }
  }
  if (app.key_repeat(keys, Button::Down)) {
    if (on_history) {
      search.history_cursor = wrap_index(search.history_cursor, 1, search.history.size());
    } else {
      list_cursor_wrap(search.results, 1);
    }
  }
  if (keys.pressed(Button::A)) {
    if (on_history) {
      // The check guards a cursor left past the end of a history that has since shrunk.
      if (search.history_cursor < search.history.size()) {
        // Choosing an entry makes the query non-empty, so the results replace the history on
        // screen.
        search.query = search.history[search.history_cursor];
        search.submit(app);
      }
    } else {
      app.play_list_from(search.results);
    }
  }
  if (keys.pressed(Button::B)) back_to_keyboard();
}

}  // namespace

SearchScreen::SearchScreen(std::filesystem::path file, std::vector<std::string> recent)
    : history(std::move(recent)), history_file(std::move(file)) {}

void SearchScreen::submit(App& app) {
  const std::string t(trim_unicode_space(query));
  if (t.empty()) return;
  // When the request cannot be sent, the old results and the history stay untouched.
  if (!app.send_browse({PendingBrowse::Search{}}, {ipc::BrowseKind::Search{t, {"track"}, 10}})) return;
  // Results are cleared before the answer arrives, so stale rows are not shown while loading.
  results = ItemList{};
  results.loading = true;
  push_search_history(history, t);
  // A history that cannot be saved stays right in memory for this run.
  (void)save_search_history(history_file, history);
}

void SearchScreen::handle_keys(App& app, const Keys& keys) {
  if (focus == SearchFocus::Keyboard) {
    handle_keyboard(app, *this, keys);
  } else {
    handle_list(app, *this, keys);
  }
}

void SearchScreen::apply_result(App& app, const PendingBrowse::Search&, ipc::BrowseResult::Value result) {
  using R = ipc::BrowseResult;
  // Answers other than Search and Error are ignored.
  if (auto* found = std::get_if<R::Search>(&result)) {
    results = ItemList{};
    results.items = std::move(found->tracks);
    results.loaded = true;
  } else if (auto* error = std::get_if<R::Error>(&result)) {
    // An error leaves the results as they are and only shows the message.
    app.show_toast(std::move(error->message));
  }
}

void SearchScreen::follow_cursor() {
  // Three rows fit; the window follows the cursor so the selected result stays in view.
  if (!shows_history()) select_window(results, list_view_rows(kSearchResultsTop));
}

}  // namespace quavermix::ui
