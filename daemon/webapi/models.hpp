// The typed models of the service's answers, read strictly: keys not listed are ignored, a
// repeated key, a wrong type or a null where none is allowed fails the whole answer. Absent
// strings read as "", absent lists as empty, absent totals as 0, absent objects as none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "daemon/webapi/strict_json.hpp"

namespace quavermix::daemon::webapi {

struct ImageObj {
  std::optional<std::uint32_t> width;
  std::string url;
};
struct ArtistObj {
  std::string name;
};
struct ArtistObj2 {
  std::string id, uri, name;
  std::vector<ImageObj> images;
};
struct AlbumObj {
  std::vector<ImageObj> images;
  std::string name, id, uri;
  std::vector<ArtistObj> artists;
  std::optional<std::uint32_t> total_tracks;
};
struct TrackObj {
  std::string id, uri, name;
  std::vector<ArtistObj> artists;
  std::optional<AlbumObj> album;
};
struct OwnerObj {
  std::optional<std::string> display_name;
};
struct TracksRefObj {
  std::optional<std::uint32_t> total;
};
struct PlaylistObj {
  std::string id, uri, name;
  std::vector<ImageObj> images;
  std::optional<OwnerObj> owner;
  std::optional<TracksRefObj> items;
};
struct ShowObj {
  std::string id, uri, publisher, name;
  std::vector<ImageObj> images;
};
struct Cursors {
  std::optional<std::string> after, before;
};
template <class T>
struct ItemsWrap {
  std::vector<T> items;
  std::uint32_t total = 0;
};
struct CursorPage {
  std::vector<ArtistObj2> items;
  std::uint32_t total = 0;
  std::optional<Cursors> cursors;
};
// The saved-item answers and the played-items answer keep only the wrapped objects that are
// present (a null or absent one yields no entry).
struct RecentlyPlayedResponse {
  std::vector<TrackObj> tracks;
  std::optional<Cursors> cursors;
};
struct SearchResponse {
  std::vector<TrackObj> tracks;
  std::vector<PlaylistObj> playlists;
  std::vector<AlbumObj> albums;
  std::vector<ArtistObj2> artists;
};

ImageObj read_image(JsonView v);
ArtistObj read_artist(JsonView v);
ArtistObj2 read_artist2(JsonView v);
AlbumObj read_album(JsonView v);
TrackObj read_track(JsonView v);
PlaylistObj read_playlist(JsonView v);
ShowObj read_show(JsonView v);
Cursors read_cursors(JsonView v);

// `ItemsWrap` of the entries' wrapped objects: each entry is a record whose one key (`names`,
// e.g. "track|item") holds the object or null.
template <class T, class F>
ItemsWrap<T> read_wrapped_page(JsonView v, std::string_view names, F&& read_one) {
  Fields<2> f(v, {"items", "total"});
  ItemsWrap<T> page;
  page.total = u32_or_zero(f[1]);
  for (auto& obj : read_list(f[0], [&](JsonView e) {
         Fields<1> entry(e, {names});
         return read_object(entry[0], read_one, true);
       }))
    if (obj) page.items.push_back(std::move(*obj));
  return page;
}

template <class T, class F>
ItemsWrap<T> read_items_wrap(JsonView v, F&& read_one) {
  Fields<2> f(v, {"items", "total"});
  return ItemsWrap<T>{read_list(f[0], read_one), u32_or_zero(f[1])};
}

ItemsWrap<TrackObj> read_saved_tracks(JsonView v);      // also a playlist's items ("item" or "track")
ItemsWrap<AlbumObj> read_saved_albums(JsonView v);
ItemsWrap<ShowObj> read_saved_shows(JsonView v);
RecentlyPlayedResponse read_recently_played(JsonView v);
CursorPage read_followed_artists(JsonView v);          // the required `artists` page
SearchResponse read_search(JsonView v);

}  // namespace quavermix::daemon::webapi
