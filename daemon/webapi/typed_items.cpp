/*
 * Turns typed Web API models into the UI's browse items. Each to_item overload copies id, uri and
 * name, builds a subtitle from the model's artists, counts, owner or publisher, and picks a cover
 * with smallest_image. The header's to_items maps a whole vector through these overloads.
 */
#include "daemon/webapi/typed_items.hpp"

#include <fmt/format.h>

#include <limits>

namespace quavermix::daemon::webapi {
namespace {

// Joins the names in order with ", "; an empty list gives an empty string, and a single artist
// gives just its name.
std::string artist_names(const std::vector<ArtistObj>& artists) {
  std::string out;
  for (std::size_t i = 0; i < artists.size(); ++i) {
    if (i > 0) out += ", ";
    out += artists[i].name;
  }
  return out;
}

ipc::BrowseItem item(const std::string& id, const std::string& uri, const std::string& name, std::string subtitle,
                     std::optional<std::string> cover) {
  return ipc::BrowseItem{id, uri, name, std::move(subtitle), std::move(cover)};
}

}  // namespace

std::optional<std::string> smallest_image(const std::vector<ImageObj>& images) {
  const ImageObj* best = nullptr;
  std::uint32_t best_key = 0;
  for (const auto& img : images) {
    // An image without a width sorts after every sized one. The strict < keeps the first of equal
    // widths, so widths 640, 64, 64 pick the second image.
    std::uint32_t key = img.width.value_or(std::numeric_limits<std::uint32_t>::max());
    if (!best || key < best_key) {
      best = &img;
      best_key = key;
    }
  }
  if (!best) return std::nullopt;
  return best->url;
}

ipc::BrowseItem to_item(const TrackObj& t) {
  return item(t.id, t.uri, t.name, artist_names(t.artists), t.album ? smallest_image(t.album->images) : std::nullopt);
}

ipc::BrowseItem to_item(const AlbumObj& a) {
  std::string subtitle = artist_names(a.artists);
  if (a.total_tracks) subtitle = fmt::format("{} · {} bài", subtitle, *a.total_tracks);
  return item(a.id, a.uri, a.name, std::move(subtitle), smallest_image(a.images));
}

ipc::BrowseItem to_item(const PlaylistObj& p) {
  // A playlist without items or without a total shows 0.
  std::uint32_t count = p.items && p.items->total ? *p.items->total : 0;
  std::string subtitle = fmt::format("{} bài", count);
  // An owner with an empty display name is treated like a missing one, so the subtitle is only the
  // count.
  if (p.owner && p.owner->display_name && !p.owner->display_name->empty())
    subtitle = fmt::format("{} bài · {}", count, *p.owner->display_name);
  return item(p.id, p.uri, p.name, std::move(subtitle), smallest_image(p.images));
}

ipc::BrowseItem to_item(const ArtistObj2& a) { return item(a.id, a.uri, a.name, "", smallest_image(a.images)); }

ipc::BrowseItem to_item(const ShowObj& s) { return item(s.id, s.uri, s.name, s.publisher, smallest_image(s.images)); }

}  // namespace quavermix::daemon::webapi
