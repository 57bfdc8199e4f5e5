/*
 * Fetches a track's artists and duration from the Web API on a thread pool and turns the JSON
 * answer into a TrackDetails. track_details_task posts one job that requests "/tracks/{id}", with
 * the id encoded as a path segment. The job parses the answer with track_details_from and hands
 * the URI and result to the callback on the pool thread. A failed request only logs a warning and
 * never calls the callback.
 */
#include "daemon/home/track_details.hpp"

#include <boost/asio/post.hpp>

#include <utility>

#include "daemon/base/log.hpp"
#include "daemon/webapi/url_encoding.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {

TrackDetails track_details_from(const boost::json::value& answer) {
  TrackDetails d;
  const auto* obj = answer.if_object();
  if (!obj) return d;
  // Entries that are not objects, or whose name is missing or not a string, are skipped without a
  // separator: [{"name":"A"},{},{"name":"B"}] gives "A, B".
  if (const auto* artists = obj->if_contains("artists"); artists && artists->is_array()) {
    bool first = true;  // an empty first name still takes its separator
    for (const auto& a : artists->get_array()) {
      const auto* o = a.if_object();
      const auto* name = o ? o->if_contains("name") : nullptr;
      if (!name || !name->is_string()) continue;
      if (!first) d.artists += ", ";
      first = false;
      d.artists += name->get_string();
    }
  }
  if (const auto* ms = obj->if_contains("duration_ms")) {
    // An unsigned integer, kept as its low 32 bits; a negative or fractional value is none.
    if (ms->is_uint64()) d.duration_ms = static_cast<std::uint32_t>(ms->get_uint64());
    else if (ms->is_int64() && ms->get_int64() >= 0) d.duration_ms = static_cast<std::uint32_t>(ms->get_int64());
  }
  return d;
}

void track_details_task(boost::asio::thread_pool& pool, std::shared_ptr<webapi::WebApi> api, std::string track_uri,
                        std::string track_id, TrackDetailsFn found) {
  boost::asio::post(pool, [api = std::move(api), uri = std::move(track_uri), id = std::move(track_id),
                           found = std::move(found)]() mutable {
    auto answer = api->api_get("/tracks/" + webapi::path_segment(id), {});
    if (!answer) {
      log::core().warn("track details for {}: {}", ipc::to_valid_utf8(id), answer.error().display());
      return;
    }
    found(std::move(uri), track_details_from(*answer));
  });
}

}  // namespace quavermix::daemon
