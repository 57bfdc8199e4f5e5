// The track-details job: the now-playing track's artists and duration from the Web API, for
// tracks the engine announced without them. Only success reports back; an error is the warning
// "track details for {}: {}".
#pragma once

#include <boost/asio/thread_pool.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "daemon/webapi/web_api.hpp"

namespace quavermix::daemon {

struct TrackDetails {
  std::string artists;           // the artists' names joined with ", "
  std::uint32_t duration_ms = 0;  // 0 when the answer has none
};

// From a "/tracks/{id}" answer; missing or odd members give "" and 0.
TrackDetails track_details_from(const boost::json::value& answer);

// Called from the pool with the track URI and what was found.
using TrackDetailsFn = std::function<void(std::string uri, TrackDetails details)>;

void track_details_task(boost::asio::thread_pool& pool, std::shared_ptr<webapi::WebApi> api, std::string track_uri,
                        std::string track_id, TrackDetailsFn found);

}  // namespace quavermix::daemon
