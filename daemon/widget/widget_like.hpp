// The widget's like button: the save runs on the blocking pool, so the loop never waits for
// the network; only a failure is reported.
#pragma once

#include <boost/asio/thread_pool.hpp>

#include <functional>
#include <string>

#include "common/result.hpp"

namespace quavermix::daemon {

// Saves a track, given its id, to the user's library (the Web API's save).
using SaveTrack = std::function<Status(const std::string& track_id)>;

void widget_like_task(boost::asio::thread_pool& pool, SaveTrack save_track, std::string track_id);

}  // namespace quavermix::daemon
