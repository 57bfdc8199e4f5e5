/*
 * Reads loosely typed JSON trees into browse items. at_path walks nested objects and the other
 * readers build on it, so a missing key or a wrong type gives an empty string, nullopt or an empty
 * list rather than an error. core takes id, uri and name, and each item_from_* adds a subtitle and
 * a cover picked by best_image_url.
 */
#include "daemon/webapi/json_items.hpp"

#include <cstdint>
#include <limits>

namespace quavermix::daemon::webapi {
namespace json = boost::json;

const json::value* at_path(const json::value& v, std::initializer_list<std::string_view> keys) {
  const json::value* at = &v;
  // Each key must name a member of an object; an array or scalar on the way ends the walk with
  // nullptr. With no keys, v itself comes back.
  for (std::string_view k : keys) {
    const json::object* obj = at->if_object();
    if (!obj) return nullptr;
    auto it = obj->find(json::string_view(k.data(), k.size()));
    if (it == obj->end()) return nullptr;
    at = &it->value();
  }
  return at;
}

std::string string_at(const json::value& v, std::string_view key) {
  const json::value* s = at_path(v, {key});
  if (!s || !s->is_string()) return {};
  return std::string(s->get_string());
}

std::optional<std::string> best_image_url(const json::value* images) {
  const json::array* list = images ? images->if_array() : nullptr;
  if (!list || list->empty()) return std::nullopt;
  const json::value* best = nullptr;
  std::uint64_t best_distance = std::numeric_limits<std::uint64_t>::max();
  // The distance is |width − 300|, and ties keep the earlier image because only a strictly smaller
  // distance replaces best. Widths 640, 300 and 64 give 340, 0 and 236, so the second image wins.
  for (const json::value& img : *list) {
    // This stays 0 when width is absent or not an integer, so such an image counts as a perfect
    // fit unless an earlier image also scored 0.
    std::uint64_t distance = 0;
    const json::value* w = at_path(img, {"width"});
    if (w && w->is_int64()) {
      std::int64_t x = w->get_int64();
      distance = x >= 300 ? static_cast<std::uint64_t>(x) - 300 : 300 - static_cast<std::uint64_t>(x);
    } else if (w && w->is_uint64()) {
      distance = w->get_uint64() - 300;
    }
    if (!best || distance < best_distance) {
      best = &img;
      best_distance = distance;
    }
  }
  // best was set on the first pass because the list is non-empty. Only the winner's url is
  // checked, so a bad url there gives nullopt even when another image has a good one.
  const json::value* url = at_path(*best, {"url"});
  if (!url || !url->is_string()) return std::nullopt;
  return std::string(url->get_string());
}

std::vector<std::string> artist_name_list(const json::value& obj) {
  std::vector<std::string> names;
  const json::value* artists = at_path(obj, {"artists"});
  if (!artists || !artists->is_array()) return names;
  // Elements without a string name are skipped, so there may be fewer names than artists.
  for (const json::value& a : artists->get_array()) {
    const json::value* n = at_path(a, {"name"});
    if (n && n->is_string()) names.emplace_back(n->get_string());
  }
  return names;
}

std::string artist_names(const json::value& obj) {
  std::string out;
  auto names = artist_name_list(obj);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  return out;
}

namespace {

// id, uri and name; none without a string id and uri.
std::optional<ipc::BrowseItem> core(const json::value& v) {
  const json::value* id = at_path(v, {"id"});
  const json::value* uri = at_path(v, {"uri"});
  if (!id || !id->is_string() || !uri || !uri->is_string()) return std::nullopt;
  ipc::BrowseItem item;
  item.id = std::string(id->get_string());
  item.uri = std::string(uri->get_string());
  item.name = string_at(v, "name");
  return item;
}

}  // namespace

std::optional<ipc::BrowseItem> item_from_track(const json::value& v) {
  auto item = core(v);
  if (!item) return item;
  item->subtitle = artist_names(v);
  item->cover_url = best_image_url(at_path(v, {"album", "images"}));
  return item;
}

std::optional<ipc::BrowseItem> item_from_album(const json::value& v) {
  auto item = core(v);
  if (!item) return item;
  item->subtitle = artist_names(v);
  item->cover_url = best_image_url(at_path(v, {"images"}));
  return item;
}

std::optional<ipc::BrowseItem> item_from_artist(const json::value& v) {
  auto item = core(v);
  if (!item) return item;
  item->subtitle = "Nghệ sĩ";
  item->cover_url = best_image_url(at_path(v, {"images"}));
  return item;
}

std::optional<ipc::BrowseItem> item_from_playlist(const json::value& v) {
  auto item = core(v);
  if (!item) return item;
  // The subtitle stays empty when owner or its display_name is missing or is not a string.
  const json::value* owner_name = at_path(v, {"owner", "display_name"});
  if (owner_name && owner_name->is_string()) item->subtitle = std::string(owner_name->get_string());
  item->cover_url = best_image_url(at_path(v, {"images"}));
  return item;
}

}  // namespace quavermix::daemon::webapi
