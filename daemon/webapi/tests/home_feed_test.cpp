// The home feed against the local server: its requests, the eleven sections and their notes,
// the 600 s cache, the refresh flag and a feed cut short by its client's going.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "daemon/webapi/home_feed.hpp"
#include "daemon/webapi/tests/web_api_fixture.hpp"
#include "ipc/codec.hpp"

namespace quavermix::daemon::webapi {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;
using ipc::BrowseItem;
using ipc::HomeSectionKind;
using testing::ScriptedAnswer;

// Builds an artist answer whose one 300-wide image is named img-<id>, which radio items then use
// as their cover.
json::object artist(const std::string& id, const std::string& name) {
  return {{"id", id}, {"uri", "spotify:artist:" + id}, {"name", name}, {"images", json::array{{{"width", 300}, {"url", "img-" + id}}}}};
}
json::array artist_refs(std::initializer_list<std::string> names) {
  json::array a;
  for (const auto& n : names) a.push_back(json::object{{"id", n}, {"name", n}, {"uri", "spotify:artist:" + n}});
  return a;
}
// A track's cover is cover-<id> and its name is T<id>, so mapped items can be matched back to this
// builder.
json::object track(const std::string& id, std::initializer_list<std::string> artists) {
  return {{"id", id}, {"uri", "spotify:track:" + id}, {"name", "T" + id}, {"artists", artist_refs(artists)},
          {"album", {{"images", json::array{{{"width", 640}, {"url", "cover-" + id}}}}}}};
}
// is_album picks album_type album or single, and the albums-for-you section skips singles.
json::object album(const std::string& id, const std::string& date, bool is_album, std::initializer_list<std::string> artists) {
  return {{"id", id}, {"uri", "spotify:album:" + id}, {"name", "A" + id}, {"release_date", date},
          {"album_type", is_album ? "album" : "single"}, {"artists", artist_refs(artists)}};
}
// A recently-played entry; a non-empty type adds a context of that type and uri.
json::object play(json::object t, const std::string& type = "", const std::string& uri = "") {
  json::object e{{"track", std::move(t)}};
  if (!type.empty()) e["context"] = json::object{{"type", type}, {"uri", uri}};
  return e;
}
std::string items(json::array a) { return json::serialize(json::object{{"items", std::move(a)}}); }

// The section order that a full feed must follow.
const HomeSectionKind kAllKinds[] = {
    HomeSectionKind::Recent,       HomeSectionKind::MadeForToday, HomeSectionKind::ArtistRadio,
    HomeSectionKind::NewFromArtists, HomeSectionKind::BestOf,     HomeSectionKind::AlbumsForYou,
    HomeSectionKind::TopTracks,    HomeSectionKind::TopArtists,   HomeSectionKind::Playlists,
    HomeSectionKind::Albums,       HomeSectionKind::FollowedArtists};

class HomeFeedTest : public WebApiFixture {
 protected:
  HomeFeedTest() {
    token_answer("tok");
    // Every request answered empty unless a test says otherwise.
    for (const char* p : {"/me/player/recently-played", "/me/playlists", "/me/albums", "/me/top/tracks", "/me/top/artists"})
      api_answer(p, R"({"items":[]})");
    // /me supplies the user name. /me/following is wrapped in an artists object, unlike the plain
    // items lists.
    api_answer("/me", R"({"display_name":"Lan"})");
    api_answer("/me/following", R"({"artists":{"items":[]}})");
  }
  // refresh forces a rebuild past the cache, and the WebApi is opened once and reused.
  ipc::HomeFeed feed(bool refresh = false) {
    api_ = api_ ? api_ : open();
    return home_feed(*api_, cache_, refresh);
  }
  // Null when the feed lacks that section, which ids turns into an empty list.
  static const ipc::HomeSection* section(const ipc::HomeFeed& f, HomeSectionKind k) {
    for (const auto& s : f.sections)
      if (s.kind == k) return &s;
    return nullptr;
  }
  static std::vector<std::string> ids(const ipc::HomeSection* s) {
    std::vector<std::string> out;
    if (s)
      for (const auto& i : s->items) out.push_back(i.id);
    return out;
  }
  std::shared_ptr<WebApi> api_;
  // The cache's clock is the fixture's now.
  HomeCache cache_{[this] { return now; }};
};

TEST_F(HomeFeedTest, SevenRequestsWithTheirQueries) {
  auto f = feed();
  struct Want {
    const char* path;
    const char* query;
  } wants[] = {{"/v1/me", ""},
               {"/v1/me/player/recently-played", "limit=50"},
               {"/v1/me/playlists", "limit=20"},
               {"/v1/me/albums", "limit=50"},
               {"/v1/me/following", "type=artist&limit=20"},
               {"/v1/me/top/tracks", "limit=20&time_range=short_term"},
               {"/v1/me/top/artists", "limit=12&time_range=medium_term"}};
  for (const auto& w : wants) {
    auto reqs = server.requests_to(w.path);
    ASSERT_EQ(reqs.size(), 1u) << w.path;
    EXPECT_EQ(reqs[0].query, w.query);
    EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok");
  }
  // Seven API calls plus one token request, so the token is fetched once for all of them.
  EXPECT_EQ(server.total(), 8u);  // with the token request
  EXPECT_EQ(f.user_name, "Lan");
  // With every list empty no section is produced at all, not even one with empty items.
  EXPECT_TRUE(f.sections.empty());
}

TEST_F(HomeFeedTest, SectionsFromEveryAnswer) {
  // Top artists s1 and s2 become the seeds whose albums are fetched below.
  api_answer("/me/top/artists", items({artist("s1", "Seed"), artist("s2", "Two")}));
  api_answer("/me/following", json::serialize(json::object{{"artists", {{"items", json::array{artist("f1", "Fol")}}}}}));
  api_answer("/me/playlists",
             items({json::object{{"id", "p1"}, {"uri", "spotify:playlist:p1"}, {"name", "Mine"}, {"owner", {{"display_name", "Me"}}}}}));
  // The null saved-album entry is dropped, so Albums holds only sa.
  api_answer("/me/albums", items({json::object{{"album", album("sa", "2020", true, {"Seed"})}}, nullptr}));
  api_answer("/me/top/tracks", items({track("x", {"Seed", "B"}), track("y", {"C"})}));
  api_answer("/me/player/recently-played",
             items({play(track("r1", {"Seed", "A"})), play(track("r1", {"Seed", "A"})), play(track("r1", {"Seed", "A"})),
                    play(track("r2", {"Q"}), "playlist", "spotify:playlist:p1"),
                    play(track("r3", {"Q"}), "playlist", "spotify:playlist:unknown"),
                    play(track("r4", {"Seed"}), "album", "spotify:album:zz"),
                    play(track("r5", {"Seed"}), "artist", "spotify:artist:Seed"),
                    play(track("x", {"Seed", "B"}))}));
  // Seed 1 shares two albums with B, two with A and one with C.
  api_answer("/artists/s1/albums", items({album("a1", "2021", true, {"Seed", "B"}), album("a2", "2023", true, {"Seed", "B"}),
                                          album("a3", "2019", false, {"Seed", "C"}), album("sa", "2020", true, {"Seed"})}));
  api_answer("/artists/s2/albums", items({album("b1", "2022", true, {"Two"})}));
  auto f = feed();
  std::vector<HomeSectionKind> kinds;
  for (const auto& s : f.sections) kinds.push_back(s.kind);
  EXPECT_EQ(kinds, std::vector<HomeSectionKind>(std::begin(kAllKinds), std::end(kAllKinds)));

  // Repeated plays of one track collapse into one item, and a context that resolves takes the
  // place of its track.
  auto recent = section(f, HomeSectionKind::Recent);
  // r1 once; r2 becomes the user's playlist; r3 falls back to its track; r4's album has no id
  // so it yields nothing; r5 becomes its artist with the track's cover.
  EXPECT_EQ(ids(recent), (std::vector<std::string>{"r1", "p1", "r3", "Seed", "x"}));
  // The playlist from the recent context is shown with its owner's name, taken from the user's
  // playlists.
  EXPECT_EQ(recent->items[1].subtitle, "Me");
  EXPECT_EQ(recent->items[3], (BrowseItem{"Seed", "spotify:artist:Seed", "Seed", "Nghệ sĩ", "cover-r5"}));

  auto made = section(f, HomeSectionKind::MadeForToday);
  // Top tracks come first, then recent tracks not already listed. r4 shows here although Recent
  // omits it, and each item's uri is a track station.
  EXPECT_EQ(ids(made), (std::vector<std::string>{"x", "y", "r1", "r2", "r3", "r4", "r5"}));
  EXPECT_EQ(made->items[0].uri, "spotify:station:track:x");
  EXPECT_EQ(made->items[0].subtitle, "Seed, B");
  EXPECT_EQ(made->items[0].cover_url, "cover-x");

  auto radio = section(f, HomeSectionKind::ArtistRadio);
  ASSERT_EQ(radio->items.size(), 2u);
  // With co-artists the subtitle names two of them followed by a fixed phrase. A seed with none,
  // like s2, gets its own name and a different fixed phrase.
  EXPECT_EQ(radio->items[0], (BrowseItem{"s1", "spotify:station:artist:s1", "Seed", "Với B, A và nhiều nghệ sĩ khác", "img-s1"}));
  EXPECT_EQ(radio->items[1].subtitle, "Two và các nghệ sĩ tương tự");

  // Holds the albums of all seeds, singles and saved ones included, newest release date first:
  // 2023, 2022, 2021, 2020, 2019.
  EXPECT_EQ(ids(section(f, HomeSectionKind::NewFromArtists)), (std::vector<std::string>{"a2", "b1", "a1", "sa", "a3"}));
  auto best = section(f, HomeSectionKind::BestOf);
  // One item per seed, pointing at the artist itself rather than at a station.
  EXPECT_EQ(ids(best), (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(best->items[0].subtitle, "Những bài nổi bật nhất");
  EXPECT_EQ(best->items[0].uri, "spotify:artist:s1");
  // Albums only (no single), none the user saved: round robin over the two seeds.
  EXPECT_EQ(ids(section(f, HomeSectionKind::AlbumsForYou)), (std::vector<std::string>{"a1", "b1", "a2"}));
  EXPECT_EQ(ids(section(f, HomeSectionKind::TopTracks)), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(ids(section(f, HomeSectionKind::TopArtists)), (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(ids(section(f, HomeSectionKind::Playlists)), (std::vector<std::string>{"p1"}));
  EXPECT_EQ(ids(section(f, HomeSectionKind::Albums)), (std::vector<std::string>{"sa"}));
  EXPECT_EQ(ids(section(f, HomeSectionKind::FollowedArtists)), (std::vector<std::string>{"f1"}));
  // A section that filled without errors carries no note.
  for (const auto& s : f.sections) EXPECT_EQ(s.note, std::nullopt);
  // Each seed's albums request asks for albums and singles, ten at most.
  EXPECT_EQ(server.requests_to("/v1/artists/s1/albums").at(0).query, "include_groups=album%2Csingle&limit=10");
}

TEST_F(HomeFeedTest, EveryRequestFailing) {
  for (const char* p : {"/me", "/me/player/recently-played", "/me/playlists", "/me/albums", "/me/following",
                        "/me/top/tracks", "/me/top/artists"})
    api_answer(p, "down", 500);
  auto f = feed();
  EXPECT_EQ(f.user_name, std::nullopt);
  // Every section is still listed, empty and carrying the failing answer as its note, while
  // user_name stays unset.
  ASSERT_EQ(f.sections.size(), 11u);
  for (std::size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(f.sections[i].kind, kAllKinds[i]);
    EXPECT_TRUE(f.sections[i].items.empty());
    EXPECT_EQ(f.sections[i].note, "api returned 500: down");
  }
  // A failed token request fails every request the same way.
  server.answer("/api/token", ScriptedAnswer::json("nope", 400));
  // The clock is moved and refresh is passed so the feed is rebuilt. The 400 note shows that a new
  // token was requested and that its failure reached every section.
  now += 2h;
  f = feed(true);
  ASSERT_EQ(f.sections.size(), 11u);
  EXPECT_EQ(f.sections[0].note, "api returned 400: nope");
}

TEST_F(HomeFeedTest, ScopeForbiddenAsksForANewLogin) {
  api_answer("/me/top/artists", items({artist("s1", "Seed")}));
  api_answer("/artists/s1/albums", items({album("a1", "2021", true, {"Seed"})}));
  // A 403 whose body mentions scope marks the seed-based sections and FollowedArtists with a
  // re-login note. This includes ArtistRadio, which still has the item from top artists.
  api_answer("/me/following", R"({"error":"insufficient client scope"})", 403);
  api_answer("/me/top/tracks", "boom", 500);
  auto f = feed();
  const std::string relogin = "Cần đăng nhập lại Web API (tools/pkce-auth) để xem mục này";
  for (HomeSectionKind k : {HomeSectionKind::ArtistRadio, HomeSectionKind::NewFromArtists, HomeSectionKind::BestOf,
                            HomeSectionKind::AlbumsForYou, HomeSectionKind::FollowedArtists}) {
    auto s = section(f, k);
    ASSERT_TRUE(s) << ipc::to_string(k);
    EXPECT_EQ(s->note, relogin) << ipc::to_string(k);
  }
  EXPECT_EQ(section(f, HomeSectionKind::ArtistRadio)->items.size(), 1u);
  auto top = section(f, HomeSectionKind::TopTracks);
  ASSERT_TRUE(top);
  EXPECT_TRUE(top->items.empty());
  // The 500 on top tracks gives TopTracks its own note, while TopArtists, whose request succeeded,
  // has none.
  EXPECT_EQ(top->note, "api returned 500: boom");
  EXPECT_EQ(section(f, HomeSectionKind::TopArtists)->note, std::nullopt);
  // A 403 without "scope" is an ordinary error: shown only where nothing could be listed.
  api_answer("/me/following", "forbidden", 403);
  f = feed(true);
  // ArtistRadio still lists its item, so the ordinary error is not shown there.
  EXPECT_EQ(section(f, HomeSectionKind::ArtistRadio)->note, std::nullopt);
  EXPECT_EQ(section(f, HomeSectionKind::FollowedArtists)->note, "api returned 403: forbidden");
}

TEST_F(HomeFeedTest, SeedsFromFollowedArtistsAndNone) {
  // With top artists empty, the followed artists become the seeds. The null entry is skipped, so
  // only f1's albums are fetched, and only once.
  api_answer("/me/following", json::serialize(json::object{{"artists", {{"items", json::array{artist("f1", "Fol"), nullptr}}}}}));
  api_answer("/artists/f1/albums", items({album("a1", "2021", true, {"Fol"})}));
  auto f = feed();
  EXPECT_EQ(ids(section(f, HomeSectionKind::ArtistRadio)), (std::vector<std::string>{"f1"}));
  EXPECT_EQ(ids(section(f, HomeSectionKind::AlbumsForYou)), (std::vector<std::string>{"a1"}));
  EXPECT_EQ(server.count("/v1/artists/f1/albums"), 1u);

  api_answer("/me/following", R"({"artists":{"items":[]}})");
  f = feed(true);
  // With no seeds and all lists empty, the feed again has no sections.
  EXPECT_TRUE(f.sections.empty());
}

// Fourteen top artists and thirty top tracks exceed every limit.
TEST_F(HomeFeedTest, AtMostEightSeedRequestsAndTwelveItems) {
  json::array seeds;
  for (int i = 0; i < 14; ++i) seeds.push_back(artist("s" + std::to_string(i), "N" + std::to_string(i)));
  api_answer("/me/top/artists", items(seeds));
  json::array tops;
  for (int i = 0; i < 30; ++i) tops.push_back(track("t" + std::to_string(i), {"X"}));
  api_answer("/me/top/tracks", items(tops));
  // A failed seed request vanishes silently.
  api_answer("/artists/s0/albums", "x", 500);
  auto f = feed();
  std::size_t seed_requests = 0;
  for (const auto& r : server.requests())
    if (r.path.rfind("/v1/artists/", 0) == 0) ++seed_requests;
  // Eight album requests are made for fourteen seeds, and the failing one adds no note below.
  EXPECT_EQ(seed_requests, 8u);
  // Radio and made-for-today stop at 12 items, and top tracks at 24 of the 30.
  EXPECT_EQ(section(f, HomeSectionKind::ArtistRadio)->items.size(), 12u);
  EXPECT_EQ(section(f, HomeSectionKind::MadeForToday)->items.size(), 12u);
  EXPECT_EQ(section(f, HomeSectionKind::TopTracks)->items.size(), 24u);
  EXPECT_EQ(section(f, HomeSectionKind::ArtistRadio)->note, std::nullopt);
}

TEST_F(HomeFeedTest, AlbumsForYouRoundRobin) {
  api_answer("/me/top/artists", items({artist("s1", "One"), artist("s2", "Two"), artist("s3", "Three")}));
  json::array one, three;
  for (int i = 1; i <= 3; ++i) one.push_back(album("one" + std::to_string(i), "", true, {"One"}));
  for (int i = 1; i <= 5; ++i) three.push_back(album("three" + std::to_string(i), "", true, {"Three"}));
  api_answer("/artists/s1/albums", items(one));
  api_answer("/artists/s2/albums", items({album("single", "", false, {"Two"})}));
  api_answer("/artists/s3/albums", items(three));
  auto f = feed();
  // Two has only a single and contributes nothing. Once One's three albums run out, Three's
  // remaining albums follow in answer order.
  EXPECT_EQ(ids(section(f, HomeSectionKind::AlbumsForYou)),
            (std::vector<std::string>{"one1", "three1", "one2", "three2", "one3", "three3", "three4", "three5"}));
}

TEST_F(HomeFeedTest, CachedForSixHundredSecondsUnlessRefreshed) {
  auto first = feed();
  std::size_t requests = server.count("/v1/me");
  // Just under 600 s, the cached feed is returned unchanged and /me is not asked again.
  now += 599s + 999ms;
  api_answer("/me", R"({"display_name":"Changed"})");
  EXPECT_EQ(feed(), first);
  EXPECT_EQ(server.count("/v1/me"), requests);
  // refresh ignores the cache and rebuilds with the new name.
  EXPECT_EQ(feed(true).user_name, "Changed");
  EXPECT_EQ(server.count("/v1/me"), requests + 1);
  // The refreshed feed is cached from its own build time.
  api_answer("/me", R"({"display_name":"Third"})");
  now += 599s;
  EXPECT_EQ(feed().user_name, "Changed");
  now += 1s;
  // 600 s after the refreshed build the entry has expired, so exactly 600 s already counts as too
  // old.
  EXPECT_EQ(feed().user_name, "Third");
  EXPECT_EQ(server.count("/v1/me"), requests + 2);
}

// A feed whose every request failed is cached like any other, so the recovered /me is not seen on
// the next call.
TEST_F(HomeFeedTest, FeedBuiltWhileEverythingFailedIsCachedToo) {
  for (const char* p : {"/me", "/me/player/recently-played", "/me/playlists", "/me/albums", "/me/following",
                        "/me/top/tracks", "/me/top/artists"})
    api_answer(p, "down", 503);
  auto f = feed();
  api_answer("/me", R"({"display_name":"Back"})");
  EXPECT_EQ(feed(), f);
}

// A feed whose client went while it was built (its transfers aborted) is not what other
// connections get for the next 600 s.
TEST_F(HomeFeedTest, FeedOfAClientThatWentIsNotCached) {
  // The abort is triggered before building, so the feed's transfers are cut from the start.
  HttpAbort gone("client gone");
  gone.abort();
  {
    // Makes the abort apply to the feed built inside this block.
    HttpAbort::Scope scope(&gone);
    auto cut = feed();
    EXPECT_FALSE(cut.user_name);
  }
  // No request reached /me, because the aborted transfers never got through.
  EXPECT_EQ(server.count("/v1/me"), 0u);
  // The next feed is built anew rather than served from the cut one.
  EXPECT_EQ(feed().user_name, "Lan");
  EXPECT_EQ(server.count("/v1/me"), 1u);
}

}  // namespace
}  // namespace quavermix::daemon::webapi
