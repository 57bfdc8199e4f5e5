// The Now playing tab: the remote-control keys, the queue overlay opened over it, the list last
// played from this device (the queue's rows when the daemon has no queue), and the current
// track's cover in its two sizes (the mini player on the other tabs shows the small one).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ipc/messages.hpp"
#include "ui/app/cover_loader.hpp"
#include "ui/app/keys.hpp"
#include "ui/app/now_playing/queue_view.hpp"
#include "ui/app/pending_browse.hpp"
#include "ui/fb/thumbnail.hpp"

namespace quavermix::ui {

class App;

struct NowPlayingScreen {
  bool queue_open = false;
  std::size_t queue_cursor = 0;
  std::optional<std::vector<ipc::BrowseItem>> played_list;
  std::optional<std::string> cover_path_asked;
  std::optional<Thumbnail> cover_large;  // 380 pixels
  std::optional<Thumbnail> cover_small;  // 48 pixels

  QueueView queue_view(const std::optional<ipc::State>& state) const { return build_queue_view(state, played_list); }

  void handle_keys(App& app, const Keys& keys);
  // Takes the decoded covers and asks for the current track's when it changed.
  void step_cover(CoverLoader& covers, const std::optional<ipc::State>& state);
  void apply_result(App& app, const PendingBrowse::Like& slot, ipc::BrowseResult::Value result);
  void on_disconnect(const PendingBrowse::Like&) {}
};

// The track id of a like: the text after the uri's last ':', the whole uri without one.
std::string track_id_of(const std::string& uri);

}  // namespace quavermix::ui
