// What the queue overlay lists: the current track and what follows it, from the daemon's queue
// when it has one, else from the list last started on this device.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "ipc/messages.hpp"

namespace quavermix::ui {

struct QueueView {
  std::vector<ipc::BrowseItem> rows;  // row 0 is the current track
  bool from_daemon_queue = false;
};

QueueView build_queue_view(const std::optional<ipc::State>& state,
                           const std::optional<std::vector<ipc::BrowseItem>>& played_list);

// Position of the first item with this uri; none when no item has it.
std::optional<std::size_t> find_uri(const std::vector<ipc::BrowseItem>& items, const std::string& uri);

}  // namespace quavermix::ui
