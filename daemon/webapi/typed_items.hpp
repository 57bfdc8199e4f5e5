// Typed models as the UI's list items: id, uri and name copied, a subtitle in the UI's language
// and the smallest image as cover.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "daemon/webapi/models.hpp"
#include "ipc/messages.hpp"

namespace quavermix::daemon::webapi {

// The url of the first image with the smallest width (no width counts as 4294967295).
std::optional<std::string> smallest_image(const std::vector<ImageObj>& images);

ipc::BrowseItem to_item(const TrackObj& t);
ipc::BrowseItem to_item(const AlbumObj& a);
ipc::BrowseItem to_item(const PlaylistObj& p);
ipc::BrowseItem to_item(const ArtistObj2& a);
ipc::BrowseItem to_item(const ShowObj& s);

template <class T>
std::vector<ipc::BrowseItem> to_items(const std::vector<T>& models) {
  std::vector<ipc::BrowseItem> out;
  out.reserve(models.size());
  for (const auto& m : models) out.push_back(to_item(m));
  return out;
}

}  // namespace quavermix::daemon::webapi
