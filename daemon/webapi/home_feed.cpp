/*
 * Builds the home feed. First come seven Web API requests made together. From their answers it
 * takes followed artists, top artists, saved albums, playlists, recent entries and top tracks. The
 * seed artists are the top artists, or the followed artists when there are none. Each of up to
 * eight seeds gets an albums request, and the resulting SeedAlbum records feed several sections.
 * Each section passes through section_result with the answer it mostly depends on, which decides
 * its note. home_feed serves the shared cache unless a refresh is asked, and stores a newly built
 * feed only when the thread's abort has not fired.
 */
#include "daemon/webapi/home_feed.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

#include "daemon/webapi/http_abort.hpp"
#include "daemon/webapi/json_items.hpp"
#include "daemon/webapi/url_encoding.hpp"

namespace quavermix::daemon::webapi {
namespace {

namespace json = boost::json;
using ipc::BrowseItem;
using ipc::HomeSectionKind;
using Answer = ApiResult<json::value>;

// Most sections stop at this many items; albums_for_you and recent are built to it.
constexpr std::size_t kSectionItems = 12;
// section_result cuts any section to this size, e.g. the 50 saved albums requested become 24.
constexpr std::size_t kMaxSectionItems = 24;
// At most this many seed artists get an albums request.
constexpr std::size_t kSeedAlbumRequests = 8;

// The non-null elements of the array at `path` of a successful answer.
std::vector<const json::value*> entries(const Answer& a, std::initializer_list<std::string_view> path) {
  std::vector<const json::value*> out;
  // A failed answer or a missing or non-array path gives an empty list. Null elements are dropped
  // too.
  if (!a) return out;
  const json::value* arr = at_path(a.value(), path);
  if (!arr || !arr->is_array()) return out;
  for (const json::value& e : arr->get_array())
    if (!e.is_null()) out.push_back(&e);
  return out;
}

template <class Read>
std::vector<BrowseItem> items_of(const std::vector<const json::value*>& values, Read&& read) {
  std::vector<BrowseItem> out;
  // Values for which the reader gives no item are skipped.
  for (const json::value* v : values)
    if (auto item = read(*v)) out.push_back(std::move(*item));
  return out;
}

// One album fetched for a seed artist.
struct SeedAlbum {
  BrowseItem item;
  std::string release_date;
  // True only when album_type is the string "album"; singles are false.
  bool is_album = false;
  std::vector<std::string> artists;
  // Index of the seed artist, and of its albums request, that this album came from.
  std::size_t seed = 0;
};

std::optional<BrowseItem> recent_item(const json::value& entry, const std::vector<BrowseItem>& playlists) {
  // A missing track is read as this JSON null, so later lookups never dereference a null pointer.
  static const json::value null_value;
  const json::value* track_ptr = at_path(entry, {"track"});
  const json::value& track = track_ptr ? *track_ptr : null_value;
  const json::value* type = at_path(entry, {"context", "type"});
  const json::value* uri_value = at_path(entry, {"context", "uri"});
  std::string context_uri = uri_value && uri_value->is_string() ? std::string(uri_value->get_string()) : "";
  std::string_view kind = type && type->is_string() ? std::string_view(type->get_string()) : std::string_view();

  if (kind == "album") {
    const json::value* album = at_path(track, {"album"});
    return album ? item_from_album(*album) : std::nullopt;
  }
  // A playlist context uses the user's own playlist with the same URI. When none matches, the
  // track itself is used.
  if (kind == "playlist") {
    for (const auto& p : playlists)
      if (p.uri == context_uri) return p;
    return item_from_track(track);
  }
  // An artist context picks the track's artist whose URI equals the context URI, with the track's
  // album image as its cover. When none matches, the entry is dropped.
  if (kind == "artist") {
    const json::value* artists = at_path(track, {"artists"});
    if (!artists || !artists->is_array()) return std::nullopt;
    for (const json::value& a : artists->get_array()) {
      const json::value* u = at_path(a, {"uri"});
      if (!u || !u->is_string() || u->get_string() != context_uri) continue;
      auto item = item_from_artist(a);
      if (item) item->cover_url = best_image_url(at_path(track, {"album", "images"}));
      return item;
    }
    return std::nullopt;
  }
  return item_from_track(track);
}

std::string co_artist_subtitle(const std::string& seed, const std::vector<std::vector<std::string>>& name_lists) {
  std::map<std::string, std::size_t> counts;
  for (const auto& list : name_lists) {
    // Only name lists that contain the seed count. Within them, every other name is counted once
    // per list.
    if (std::find(list.begin(), list.end(), seed) == list.end()) continue;
    for (const auto& n : list)
      if (n != seed) ++counts[n];
  }
  std::vector<std::pair<std::string, std::size_t>> ranked(counts.begin(), counts.end());
  // Names are ranked by count, descending. Ties keep the map's alphabetical order. For example,
  // seed A with lists [A,B], [A,B,C] and [D] gives B:2 then C:1, and the two-name form.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (ranked.empty()) return fmt::format("{} và các nghệ sĩ tương tự", seed);
  if (ranked.size() == 1) return fmt::format("Với {} và nhiều nghệ sĩ khác", ranked[0].first);
  return fmt::format("Với {}, {} và nhiều nghệ sĩ khác", ranked[0].first, ranked[1].first);
}

std::vector<BrowseItem> albums_for_you(const std::vector<SeedAlbum>& seed_albums, std::size_t seeds,
                                       const std::vector<BrowseItem>& saved_albums) {
  std::set<std::string> saved;
  for (const auto& a : saved_albums) saved.insert(a.uri);
  std::vector<std::vector<const SeedAlbum*>> groups(seeds);
  for (const auto& a : seed_albums)
    if (a.is_album && !saved.count(a.item.uri)) groups[a.seed].push_back(&a);
  std::set<std::string> taken;
  std::vector<BrowseItem> out;
  // Round-robin over seeds: round r takes each group's r-th album, skipping URIs already taken. A
  // round can overshoot 12, hence the resize below. Groups of sizes 5, 1 and 0 give g0[0], g1[0],
  // then g0[1] and so on.
  for (std::size_t round = 0;; ++round) {
    bool any = false;
    for (const auto& g : groups) {
      if (round >= g.size()) continue;
      any = true;
      if (taken.insert(g[round]->item.uri).second) out.push_back(g[round]->item);
    }
    if (!any || out.size() >= kSectionItems) break;
  }
  if (out.size() > kSectionItems) out.resize(kSectionItems);
  return out;
}

ipc::HomeSection section_result(HomeSectionKind kind, const Answer& source, std::vector<BrowseItem> items) {
  if (items.size() > kMaxSectionItems) items.resize(kMaxSectionItems);
  std::optional<std::string> note;
  // A note appears only for a failed source. A 403 whose body mentions "scope" gets the relogin
  // note, even when the section has items. Any other failure gets the error text, but only when
  // the section is empty.
  if (!source) {
    auto* api = std::get_if<WebApiError::Api>(&source.error().value);
    if (api && api->status == 403 && api->body.find("scope") != std::string::npos)
      note = std::string(kReloginNote);
    else if (items.empty())
      note = source.error().display();
  }
  return ipc::HomeSection{kind, std::move(items), std::move(note)};
}

ipc::HomeFeed build_feed(WebApi& api) {
  auto answers = api.api_get_all({
      {"/me", {}},
      {"/me/player/recently-played", {{"limit", "50"}}},
      {"/me/playlists", {{"limit", "20"}}},
      {"/me/albums", {{"limit", "50"}}},
      {"/me/following", {{"type", "artist"}, {"limit", "20"}}},
      {"/me/top/tracks", {{"limit", "20"}, {"time_range", "short_term"}}},
      {"/me/top/artists", {{"limit", "12"}, {"time_range", "medium_term"}}},
  });
  // The answers are read by position, in the order the requests were listed.
  const Answer &me = answers[0], &recent_answer = answers[1], &playlists_answer = answers[2],
               &albums_answer = answers[3], &following = answers[4], &top_tracks_answer = answers[5],
               &top_artists_answer = answers[6];

  auto followed = items_of(entries(following, {"artists", "items"}), item_from_artist);
  auto top_artists = items_of(entries(top_artists_answer, {"items"}), item_from_artist);
  std::vector<BrowseItem> saved_albums;
  for (const json::value* e : entries(albums_answer, {"items"}))
    if (const json::value* album = at_path(*e, {"album"}))
      if (auto item = item_from_album(*album)) saved_albums.push_back(std::move(*item));
  auto playlists = items_of(entries(playlists_answer, {"items"}), item_from_playlist);
  auto recent_entries = entries(recent_answer, {"items"});
  std::vector<const json::value*> recent_tracks;
  // The result can be null when an entry has no track; later users check for this.
  for (const json::value* e : recent_entries) recent_tracks.push_back(at_path(*e, {"track"}));
  auto top_tracks = entries(top_tracks_answer, {"items"});

  // Top artists are preferred as seeds; followed artists are used only when there are no top
  // artists.
  const std::vector<BrowseItem>& seeds = top_artists.empty() ? followed : top_artists;

  std::vector<ApiGet> album_gets;
  for (std::size_t i = 0; i < seeds.size() && i < kSeedAlbumRequests; ++i)
    album_gets.push_back({"/artists/" + path_segment(seeds[i].id) + "/albums",
                          {{"include_groups", "album,single"}, {"limit", "10"}}});
  std::vector<SeedAlbum> seed_albums;
  // With no seeds, the second batch of requests is not made.
  if (!album_gets.empty()) {
    auto album_answers = api.api_get_all(album_gets);
    for (std::size_t s = 0; s < album_answers.size(); ++s) {
      for (const json::value* e : entries(album_answers[s], {"items"})) {
        auto item = item_from_album(*e);
        if (!item) continue;
        const json::value* type = at_path(*e, {"album_type"});
        // s is the answer's index, which matches the seed index because album_gets was built in
        // seed order.
        seed_albums.push_back({std::move(*item), string_at(*e, "release_date"),
                               type && type->is_string() && type->get_string() == "album", artist_name_list(*e), s});
      }
    }
  }

  std::vector<ipc::HomeSection> sections;

  std::vector<BrowseItem> recent;
  {
    std::set<std::string> uris;
    for (const json::value* e : recent_entries) {
      // Stops at 12 items kept. Entries whose item repeats a URI already kept are skipped.
      if (recent.size() >= kSectionItems) break;
      auto item = recent_item(*e, playlists);
      if (item && uris.insert(item->uri).second) recent.push_back(std::move(*item));
    }
  }
  sections.push_back(section_result(HomeSectionKind::Recent, recent_answer, std::move(recent)));

  std::vector<BrowseItem> made_for_today;
  {
    std::set<std::string> ids;
    // Top tracks come first, then recent tracks. A track id already used is skipped, so a track in
    // both lists appears once.
    std::vector<const json::value*> tracks = top_tracks;
    tracks.insert(tracks.end(), recent_tracks.begin(), recent_tracks.end());
    for (const json::value* t : tracks) {
      if (made_for_today.size() >= kSectionItems) break;
      if (!t) continue;
      auto item = item_from_track(*t);
      if (!item || !ids.insert(item->id).second) continue;
      // The URI is rewritten to a station URI built from the track id, in place of the track's
      // own.
      item->uri = "spotify:station:track:" + item->id;
      made_for_today.push_back(std::move(*item));
    }
  }
  sections.push_back(section_result(HomeSectionKind::MadeForToday, recent_answer, std::move(made_for_today)));

  // Artist name lists from recent tracks, top tracks and seed albums serve as the pool for every
  // seed's subtitle.
  std::vector<std::vector<std::string>> name_lists;
  for (const json::value* t : recent_tracks)
    if (t) name_lists.push_back(artist_name_list(*t));
  for (const json::value* t : top_tracks) name_lists.push_back(artist_name_list(*t));
  for (const auto& a : seed_albums) name_lists.push_back(a.artists);
  std::vector<BrowseItem> radio, best_of;
  for (std::size_t i = 0; i < seeds.size() && i < kSectionItems; ++i) {
    const BrowseItem& seed = seeds[i];
    // Each radio entry keeps the seed's id, name and cover, with a station URI built from the
    // artist id.
    radio.push_back({seed.id, "spotify:station:artist:" + seed.id, seed.name, co_artist_subtitle(seed.name, name_lists),
                     seed.cover_url});
    BrowseItem b = seed;
    b.subtitle = "Những bài nổi bật nhất";
    best_of.push_back(std::move(b));
  }
  sections.push_back(section_result(HomeSectionKind::ArtistRadio, following, std::move(radio)));

  std::vector<BrowseItem> newest;
  {
    std::vector<const SeedAlbum*> by_date;
    for (const auto& a : seed_albums) by_date.push_back(&a);
    // Release dates are compared as strings, newest first. Equal dates keep the seed and answer
    // order. Duplicate URIs are dropped below.
    std::stable_sort(by_date.begin(), by_date.end(),
                     [](const SeedAlbum* a, const SeedAlbum* b) { return a->release_date > b->release_date; });
    std::set<std::string> uris;
    for (const SeedAlbum* a : by_date) {
      if (newest.size() >= kSectionItems) break;
      if (uris.insert(a->item.uri).second) newest.push_back(a->item);
    }
  }
  sections.push_back(section_result(HomeSectionKind::NewFromArtists, following, std::move(newest)));
  sections.push_back(section_result(HomeSectionKind::BestOf, following, std::move(best_of)));
  sections.push_back(section_result(HomeSectionKind::AlbumsForYou, following,
                                    albums_for_you(seed_albums, album_gets.size(), saved_albums)));
  sections.push_back(section_result(HomeSectionKind::TopTracks, top_tracks_answer, items_of(top_tracks, item_from_track)));
  sections.push_back(section_result(HomeSectionKind::TopArtists, top_artists_answer, std::move(top_artists)));
  sections.push_back(section_result(HomeSectionKind::Playlists, playlists_answer, std::move(playlists)));
  sections.push_back(section_result(HomeSectionKind::Albums, albums_answer, std::move(saved_albums)));
  sections.push_back(section_result(HomeSectionKind::FollowedArtists, following, std::move(followed)));

  ipc::HomeFeed feed;
  for (auto& s : sections)
    if (!s.items.empty() || s.note) feed.sections.push_back(std::move(s));
  // The user's name is set only when /me succeeded and display_name is a string.
  if (me) {
    const json::value* name = at_path(me.value(), {"display_name"});
    if (name && name->is_string()) feed.user_name = std::string(name->get_string());
  }
  return feed;
}

}  // namespace

ipc::HomeFeed home_feed(WebApi& api, HomeCache& cache, bool refresh) {
  // Without a refresh, a cached feed still under 600 s old is returned and no request is made.
  if (!refresh)
    if (auto cached = cache.fresh()) return std::move(*cached);
  ipc::HomeFeed feed = build_feed(api);
  // A feed cut short because its client went is nobody's answer: it is not kept for others.
  if (const HttpAbort* caller = HttpAbort::of_this_thread(); !caller || !caller->aborted()) cache.store(feed);
  return feed;
}

}  // namespace quavermix::daemon::webapi
