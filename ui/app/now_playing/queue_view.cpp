/*
 * Builds the rows the queue overlay lists. With a non-empty daemon queue, the rows are the current
 * track followed by the queue entries. Otherwise the rows are the played list from the current
 * track on.
 */
#include "ui/app/now_playing/queue_view.hpp"

namespace quavermix::ui {

std::optional<std::size_t> find_uri(const std::vector<ipc::BrowseItem>& items, const std::string& uri) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].uri == uri) return i;
  }
  return std::nullopt;
}

QueueView build_queue_view(const std::optional<ipc::State>& state,
                           const std::optional<std::vector<ipc::BrowseItem>>& played_list) {
  QueueView view;
  // No state or no current track gives no rows, whatever the played list holds.
  if (!state || !state->track) return view;
  const auto& track = *state->track;
  if (!state->queue.empty()) {
    view.from_daemon_queue = true;
    // The daemon's entries carry no id, so rows built from them have an empty first field.
    view.rows.push_back({"", track.uri, track.title, track.artists, std::nullopt});
    for (const auto& e : state->queue) view.rows.push_back({"", e.uri, e.title, e.artists, std::nullopt});
    return view;
  }
  if (!played_list) return view;
  // An empty daemon queue lands here; a current track missing from the played list also leaves the
  // view empty.
  if (const auto at = find_uri(*played_list, track.uri)) {
    view.rows.assign(played_list->begin() + static_cast<std::ptrdiff_t>(*at), played_list->end());
  }
  return view;
}

}  // namespace quavermix::ui
