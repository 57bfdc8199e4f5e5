/*
 * Maps the service's JSON answers onto the typed models with the strict readers. Each reader lists
 * its keys once in a Fields and then reads them by position, so f[i] belongs to the i-th name.
 * Nested objects are read by passing the inner readers to read_list and read_object. The page
 * readers build on read_wrapped_page and read_items_wrap.
 */
#include "daemon/webapi/models.hpp"

namespace quavermix::daemon::webapi {

ImageObj read_image(JsonView v) {
  Fields<2> f(v, {"width", "url"});
  // The url goes through required, while width may be null or absent.
  return ImageObj{u32_or_null(f[0]), read_string(required(f[1], "url"))};
}

ArtistObj read_artist(JsonView v) {
  Fields<1> f(v, {"name"});
  return ArtistObj{string_or_empty(f[0])};
}

ArtistObj2 read_artist2(JsonView v) {
  Fields<4> f(v, {"id", "uri", "name", "images"});
  return ArtistObj2{string_or_empty(f[0]), string_or_empty(f[1]), string_or_empty(f[2]), read_list(f[3], read_image)};
}

AlbumObj read_album(JsonView v) {
  Fields<6> f(v, {"images", "name", "id", "uri", "artists", "total_tracks"});
  return AlbumObj{read_list(f[0], read_image), string_or_empty(f[1]), string_or_empty(f[2]),
                  string_or_empty(f[3]),       read_list(f[4], read_artist), optional_u32(f[5])};
}

TrackObj read_track(JsonView v) {
  Fields<5> f(v, {"id", "uri", "name", "artists", "album"});
  // name goes through required. album is read with the flag that the wrapped-page readers also
  // pass for entries that may hold null.
  return TrackObj{string_or_empty(f[0]), string_or_empty(f[1]), read_string(required(f[2], "name")),
                  read_list(f[3], read_artist), read_object(f[4], read_album, true)};
}

PlaylistObj read_playlist(JsonView v) {
  Fields<6> f(v, {"id", "uri", "name", "images", "owner", "items"});
  // Owner and the items reference are small inline objects, so they get local readers. Only the
  // owner is read with the flag for a possible null.
  auto owner = [](JsonView o) {
    Fields<1> of(o, {"display_name"});
    return OwnerObj{string_or_null(of[0])};
  };
  auto tracks = [](JsonView t) {
    Fields<1> tf(t, {"total"});
    return TracksRefObj{optional_u32(tf[0])};
  };
  return PlaylistObj{string_or_empty(f[0]), string_or_empty(f[1]),   string_or_empty(f[2]),
                     read_list(f[3], read_image), read_object(f[4], owner, true), read_object(f[5], tracks)};
}

ShowObj read_show(JsonView v) {
  Fields<5> f(v, {"id", "uri", "publisher", "name", "images"});
  return ShowObj{string_or_empty(f[0]), string_or_empty(f[1]), string_or_empty(f[2]), string_or_empty(f[3]),
                 read_list(f[4], read_image)};
}

Cursors read_cursors(JsonView v) {
  Fields<2> f(v, {"after", "before"});
  return Cursors{string_or_null(f[0]), string_or_null(f[1])};
}

// The key "track|item" accepts either name, so this one reader serves both saved tracks and a
// playlist's items.
ItemsWrap<TrackObj> read_saved_tracks(JsonView v) { return read_wrapped_page<TrackObj>(v, "track|item", read_track); }

ItemsWrap<AlbumObj> read_saved_albums(JsonView v) { return read_wrapped_page<AlbumObj>(v, "album", read_album); }

ItemsWrap<ShowObj> read_saved_shows(JsonView v) { return read_wrapped_page<ShowObj>(v, "show", read_show); }

RecentlyPlayedResponse read_recently_played(JsonView v) {
  Fields<2> f(v, {"items", "cursors"});
  RecentlyPlayedResponse r;
  // Each played entry wraps its track. An entry whose track gives no value yields an empty
  // optional, and the if below drops it.
  for (auto& t : read_list(f[0], [](JsonView e) {
         Fields<1> entry(e, {"track"});
         return read_object(entry[0], read_track, true);
       }))
    if (t) r.tracks.push_back(std::move(*t));
  r.cursors = read_object(f[1], read_cursors);
  return r;
}

CursorPage read_followed_artists(JsonView v) {
  Fields<1> f(v, {"artists"});
  // The artists page itself goes through required. Its items, total and cursors are then read from
  // inside it.
  JsonView page = required(f[0], "artists");
  Fields<3> p(page, {"items", "total", "cursors"});
  return CursorPage{read_list(p[0], read_artist2), u32_or_zero(p[1]), read_object(p[2], read_cursors)};
}

SearchResponse read_search(JsonView v) {
  Fields<4> f(v, {"tracks", "playlists", "albums", "artists"});
  SearchResponse r;
  if (auto w = read_object(f[0], [](JsonView x) { return read_items_wrap<TrackObj>(x, read_track); }))
    r.tracks = std::move(w->items);
  // A search page's playlist elements are read as optionals, and only present ones are kept.
  // Tracks, albums and artists are instead read directly with read_track, read_album and
  // read_artist2.
  auto playlist_or_null = [](JsonView x) { return read_object(std::optional<JsonView>(x), read_playlist, true); };
  if (auto w = read_object(f[1], [&](JsonView x) { return read_items_wrap<std::optional<PlaylistObj>>(x, playlist_or_null); }))
    for (auto& p : w->items)
      if (p) r.playlists.push_back(std::move(*p));
  if (auto w = read_object(f[2], [](JsonView x) { return read_items_wrap<AlbumObj>(x, read_album); }))
    r.albums = std::move(w->items);
  if (auto w = read_object(f[3], [](JsonView x) { return read_items_wrap<ArtistObj2>(x, read_artist2); }))
    r.artists = std::move(w->items);
  return r;
}

}  // namespace quavermix::daemon::webapi
