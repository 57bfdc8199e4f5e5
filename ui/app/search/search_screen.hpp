// The Search tab: the query typed on the on-screen keyboard, the results or, with an empty
// query, the recent searches, and which of the two has the focus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ipc/messages.hpp"
#include "ui/app/item_list.hpp"
#include "ui/app/keys.hpp"
#include "ui/app/pending_browse.hpp"

namespace quavermix::ui {

class App;

enum class SearchFocus : std::uint8_t { Keyboard, List };

// The y of the results' first row.
inline constexpr std::int32_t kSearchResultsTop = 380;

struct SearchScreen {
  SearchScreen(std::filesystem::path history_file, std::vector<std::string> history);

  std::string query;
  ItemList results;
  std::vector<std::string> history;
  std::size_t keyboard_row = 0;
  std::size_t keyboard_col = 0;
  std::size_t history_cursor = 0;
  SearchFocus focus = SearchFocus::Keyboard;
  bool telex = true;
  std::filesystem::path history_file;  // "cache/search_history.txt"

  // The recent searches stand where the results go while the query is empty.
  bool shows_history() const { return query.empty() && !history.empty(); }

  // Searches for the trimmed query and puts it first in the history.
  void submit(App& app);
  void handle_keys(App& app, const Keys& keys);
  void apply_result(App& app, const PendingBrowse::Search& slot, ipc::BrowseResult::Value result);
  void on_disconnect(const PendingBrowse::Search& slot) { results.loading = false; }
  // The scroll of the results, when they are shown, follows their cursor.
  void follow_cursor();
};

}  // namespace quavermix::ui
