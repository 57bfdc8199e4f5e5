// The now-playing cover job the event loop starts for a new track with a cover image: the cover
// file named by the track URI, downloaded unless it is there already. Only success reports
// back; a failure is a warning in the log ("cover download: {}" or "cover write: {}").
#pragma once

#include <boost/asio/thread_pool.hpp>

#include <filesystem>
#include <functional>
#include <string>

#include "daemon/home/cover_download.hpp"

namespace quavermix::daemon {

// Called from the pool with the track URI and the cover file's path.
using CoverReadyFn = std::function<void(std::string uri, std::string path)>;

void cover_download_task(boost::asio::thread_pool& pool, std::string track_uri, std::string image_url,
                         std::filesystem::path cover_file, CoverStore store, CoverReadyFn ready);

}  // namespace quavermix::daemon
