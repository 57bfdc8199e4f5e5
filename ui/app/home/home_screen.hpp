// The Home tab: the feed, the selected row and the column of each row, and whether the feed
// request is out. The feed's tiles and their keys are still to come; B leaves for Now playing.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "ipc/messages.hpp"
#include "ui/app/keys.hpp"
#include "ui/app/pending_browse.hpp"

namespace quavermix::ui {

class App;

struct HomeScreen {
  std::optional<ipc::HomeFeed> feed;
  std::size_t row = 0;
  std::vector<std::size_t> columns;
  bool loading = false;

  // Asks for the feed unless it is on its way, or already here and `refresh` is false.
  void request(App& app, bool refresh);
  void handle_keys(App& app, const Keys& keys);
  void apply_result(App& app, const PendingBrowse::Home& slot, ipc::BrowseResult::Value result);
  // The connection went with the request out.
  void on_disconnect(const PendingBrowse::Home& slot);
};

}  // namespace quavermix::ui
