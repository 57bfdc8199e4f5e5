/*
 * Answers one browse request. browse_answer checks for a WebApi, runs browse, and turns any error
 * into display text. browse visits the request's variant with Dispatch. Each Dispatch overload
 * builds a path and query, fetches and reads the answer through get_model, and maps the model into
 * a page, search results, an Ok or the home feed. Offset-paged kinds share offset_page.
 * Cursor-paged kinds put the model's cursor into the page. Like and unlike go through edit.
 */
#include "daemon/webapi/browse.hpp"

#include <algorithm>

#include "daemon/webapi/models.hpp"
#include "daemon/webapi/typed_items.hpp"
#include "daemon/webapi/url_encoding.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon::webapi {
namespace {

using ipc::BrowseKind;
using ipc::BrowseResult;

std::string num(std::uint32_t v) { return std::to_string(v); }

// GET `path` and read the answer with `read`; a body that is no JSON is an Http error, one
// that does not fit the model an Api error with status 0.
template <class F>
auto get_model(WebApi& api, const std::string& path, const QueryPairs& query, F&& read)
    -> ApiResult<decltype(read(std::declval<JsonView>()))> {
  using T = decltype(read(std::declval<JsonView>()));
  // A transport or status failure is passed on unchanged, before any reading is tried.
  auto body = api.api_get_text(path, query);
  if (!body) return body.error();
  auto r = read_strict<T>(body.value(), read);
  // read_strict yields either the model or a StrictError. Its syntax flag separates malformed
  // JSON, which becomes an Http error, from JSON of the wrong shape, which becomes an Api error
  // with status 0.
  if (auto* e = std::get_if<StrictError>(&r))
    return e->syntax ? WebApiError::http(e->message) : WebApiError::api(0, e->message);
  return std::get<T>(std::move(r));
}

// Offset pages leave the cursor empty. Only recently-played and followed-artists pass one.
BrowseResult page(std::vector<ipc::BrowseItem> items, std::uint32_t total, std::uint32_t offset,
                  std::optional<std::string> cursor = std::nullopt) {
  return {ipc::BrowsePage{std::move(items), total, offset, std::move(cursor)}};
}

// A page of offset-paged items: the model read, mapped and given the request's offset.
template <class F>
ApiResult<BrowseResult> offset_page(WebApi& api, const std::string& path, std::uint32_t offset, std::uint32_t limit,
                                    F&& read) {
  auto r = get_model(api, path, {{"limit", num(limit)}, {"offset", num(offset)}}, read);
  if (!r) return r.error();
  // The page's offset is the one the request asked for, not one read back from the answer.
  return page(to_items(r->items), r->total, offset);
}

// Albums of an artist: each element read on its own (a misfit is skipped), newest first.
std::vector<ipc::BrowseItem> artist_albums(JsonView root) {
  std::vector<std::pair<std::string, ipc::BrowseItem>> dated;
  std::optional<JsonView> items = root.member("items");
  // A missing or non-array items member gives an empty list, not an error.
  if (!items || !items->is_array()) return {};
  for (JsonView e : items->elements()) {
    try {
      AlbumObj album = read_album(e);
      std::optional<JsonView> date = e.member("release_date");
      // A missing or non-string release_date is kept as "", which the descending sort puts after
      // every dated album.
      dated.emplace_back(date && date->kind() == ipc::json::Kind::String ? std::string(date->text()) : "",
                         to_item(album));
    } catch (const ModelMismatch&) {
    }
  }
  // Dates are compared as strings, so "2021-03-01" comes before "2020-12-31". Albums with equal
  // dates keep the order the answer gave.
  std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<ipc::BrowseItem> out;
  for (auto& [date, item] : dated) out.push_back(std::move(item));
  return out;
}

// std::visit needs one overload for every alternative of BrowseKind's variant. Adding a kind
// without an overload here does not compile.
struct Dispatch {
  WebApi& api;
  HomeCache& home;

  ApiResult<BrowseResult> operator()(const BrowseKind::SavedTracks& k) {
    return offset_page(api, "/me/tracks", k.offset, k.limit, read_saved_tracks);
  }
  ApiResult<BrowseResult> operator()(const BrowseKind::Playlists& k) {
    return offset_page(api, "/me/playlists", k.offset, k.limit,
                       [](JsonView v) { return read_items_wrap<PlaylistObj>(v, read_playlist); });
  }
  ApiResult<BrowseResult> operator()(const BrowseKind::PlaylistTracks& k) {
    // The id goes through path_segment so that it stays one path segment.
    return offset_page(api, "/playlists/" + path_segment(k.playlist_id) + "/items", k.offset, k.limit,
                       read_saved_tracks);
  }
  ApiResult<BrowseResult> operator()(const BrowseKind::SavedAlbums& k) {
    return offset_page(api, "/me/albums", k.offset, k.limit, read_saved_albums);
  }
  ApiResult<BrowseResult> operator()(const BrowseKind::AlbumTracks& k) {
    return offset_page(api, "/albums/" + path_segment(k.album_id) + "/tracks", k.offset, k.limit,
                       [](JsonView v) { return read_items_wrap<TrackObj>(v, read_track); });
  }
  ApiResult<BrowseResult> operator()(const BrowseKind::SavedShows& k) {
    return offset_page(api, "/me/shows", k.offset, k.limit, read_saved_shows);
  }
  ApiResult<BrowseResult> operator()(const BrowseKind::Search& k) {
    std::string types;
    // The types are joined with commas: {"track","album"} gives "track,album", and an empty list
    // gives "".
    for (std::size_t i = 0; i < k.types.size(); ++i) types += (i > 0 ? "," : "") + k.types[i];
    auto r = get_model(api, "/search", {{"q", k.query}, {"type", types}, {"limit", num(k.limit)}}, read_search);
    if (!r) return r.error();
    return BrowseResult{ipc::BrowseSearchResults{to_items(r->tracks), to_items(r->playlists), to_items(r->albums),
                                                 to_items(r->artists)}};
  }
  ApiResult<BrowseResult> operator()(const BrowseKind::RecentlyPlayed& k) {
    auto r = get_model(api, "/me/player/recently-played", {{"limit", num(k.limit)}}, read_recently_played);
    if (!r) return r.error();
    auto items = to_items(r->tracks);
    // This kind has no total in its model, so the total is the number of tracks received. The
    // offset is 0, and the page carries the answer's `before` cursor.
    auto total = static_cast<std::uint32_t>(items.size());
    return page(std::move(items), total, 0, r->cursors ? r->cursors->before : std::nullopt);
  }
  ApiResult<BrowseResult> operator()(const BrowseKind::FollowedArtists& k) {
    QueryPairs q{{"type", "artist"}, {"limit", num(k.limit)}};
    // `after` is sent only when the caller has one, to continue from the previous page.
    if (k.after) q.emplace_back("after", *k.after);
    auto r = get_model(api, "/me/following", q, read_followed_artists);
    if (!r) return r.error();
    // The total comes from the model. The page's cursor is the answer's `after`, to pass back for
    // the next page.
    return page(to_items(r->items), r->total, 0, r->cursors ? r->cursors->after : std::nullopt);
  }
  ApiResult<BrowseResult> operator()(const BrowseKind::ArtistAlbums& k) {
    auto r = get_model(api, "/artists/" + path_segment(k.artist_id) + "/albums",
                       {{"include_groups", "album,single"}, {"limit", num(k.limit)}}, artist_albums);
    if (!r) return r.error();
    // The total counts only the albums artist_albums kept, after misfits were skipped.
    auto total = static_cast<std::uint32_t>(r->size());
    return page(std::move(r.value()), total, 0);
  }
  ApiResult<BrowseResult> operator()(const BrowseKind::Like& k) { return edit(SaveMethod::Put, k.track_id); }
  ApiResult<BrowseResult> operator()(const BrowseKind::Unlike& k) { return edit(SaveMethod::Delete, k.track_id); }
  ApiResult<BrowseResult> operator()(const BrowseKind::Home& k) { return BrowseResult{home_feed(api, home, k.refresh)}; }
  ApiResult<BrowseResult> operator()(const BrowseKind::Cover&) {
    // A Cover request sent here is answered with an error rather than a fetch.
    return WebApiError::http("covers are not fetched through the Web API");
  }

  // Saving and removing carry no data back, so success is a bare Ok.
  ApiResult<BrowseResult> edit(SaveMethod method, const std::string& id) {
    auto r = api.set_saved(method, id);
    if (!r) return r.error();
    return BrowseResult{BrowseResult::Ok{}};
  }
};

}  // namespace

ApiResult<ipc::BrowseResult> browse(const ipc::BrowseKind& kind, WebApi& api, HomeCache& home) {
  return std::visit(Dispatch{api, home}, kind.value);
}

ipc::BrowseResult browse_answer(const ipc::BrowseKind& kind, WebApi* api, HomeCache& home) {
  // With no WebApi, the answer is the not-configured text and no request is made.
  if (!api) return {BrowseResult::Error{std::string(kNotConfiguredText)}};
  auto r = browse(kind, *api, home);
  // The display text is made valid UTF-8 before it is put into the answer.
  if (!r) return {BrowseResult::Error{ipc::to_valid_utf8(r.error().display())}};
  return std::move(r.value());
}

}  // namespace quavermix::daemon::webapi
