// The home feed's lenient item readers: items picked out of a JSON tree, where an object that
// lacks a string id or uri is skipped rather than failing the answer, and the cover is the
// image closest to 300 px wide.
#pragma once

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <vector>

#include "ipc/messages.hpp"

namespace quavermix::daemon::webapi {

// The `url` of the image nearest 300 px wide (an image without an integer width fits
// perfectly); none when `images` is no array, is empty, or the winner's url is no string.
std::optional<std::string> best_image_url(const boost::json::value* images);

// The string `name` of each element of `obj`'s `artists` array, in order.
std::vector<std::string> artist_name_list(const boost::json::value& obj);
// The same joined with ", ".
std::string artist_names(const boost::json::value& obj);

std::optional<ipc::BrowseItem> item_from_track(const boost::json::value& v);
std::optional<ipc::BrowseItem> item_from_album(const boost::json::value& v);
std::optional<ipc::BrowseItem> item_from_artist(const boost::json::value& v);
std::optional<ipc::BrowseItem> item_from_playlist(const boost::json::value& v);

// `v` followed along `keys` (objects only); nullptr when a step is missing.
const boost::json::value* at_path(const boost::json::value& v, std::initializer_list<std::string_view> keys);
// The string at `key` of object `v`, or "".
std::string string_at(const boost::json::value& v, std::string_view key);

}  // namespace quavermix::daemon::webapi
