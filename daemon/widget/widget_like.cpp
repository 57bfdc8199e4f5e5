/*
 * Posts the save of one track id to the thread pool and returns at once. The callable and the id
 * are moved into the task, and a failed save is only logged.
 */
#include "daemon/widget/widget_like.hpp"

#include <boost/asio/post.hpp>

#include "daemon/base/log.hpp"

namespace quavermix::daemon {

void widget_like_task(boost::asio::thread_pool& pool, SaveTrack save_track, std::string track_id) {
  boost::asio::post(pool, [save = std::move(save_track), id = std::move(track_id)] {
    if (Status saved = save(id); !saved) log::core().warn("widget like: {}", saved.error());
  });
}

}  // namespace quavermix::daemon
