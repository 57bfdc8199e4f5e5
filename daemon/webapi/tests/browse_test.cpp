// Each browse kind against the local server: the request it makes and how its answer maps.
#include <gtest/gtest.h>

#include "daemon/webapi/browse.hpp"
#include "daemon/webapi/tests/web_api_fixture.hpp"
#include "ipc/codec.hpp"

namespace quavermix::daemon::webapi {
namespace {

using ipc::BrowseItem;
using ipc::BrowseKind;
using ipc::BrowsePage;
using ipc::BrowseResult;
using testing::ScriptedAnswer;

// Fixture that sends one browse kind through browse_answer against the local server, sharing one
// WebApi and one HomeCache across the calls of a test.
class BrowseKinds : public WebApiFixture {
 protected:
  // Scripts the token endpoint to hand out tok, which is why every checked request carries "Bearer
  // tok".
  BrowseKinds() { token_answer("tok"); }
  BrowseResult ask(BrowseKind::Value kind) {
    // Opens the WebApi on first use and keeps it, so all cases in a loop go through the same
    // instance.
    api_ = api_ ? api_ : open();
    return browse_answer(BrowseKind{std::move(kind)}, api_.get(), cache_);
  }
  std::shared_ptr<WebApi> api_;
  // The cache reads the fixture's now, so tests move its clock by hand.
  HomeCache cache_{[this] { return now; }};
};

// The expected song item takes "small", the width-64 image, over the 640 and 300 ones and over the
// entry with no width. It also joins the two artist names as "A, B".
const char* kTrack = R"({"id":"t1","uri":"spotify:track:t1","name":"Song","artists":[{"name":"A"},{"name":"B"}],
  "album":{"images":[{"width":640,"url":"big"},{"width":300,"url":"mid"},{"width":64,"url":"small"},{"url":"none"}]}})";

struct RequestCase {
  BrowseKind::Value kind;
  std::string path;   // under /v1
  std::string query;  // raw
  std::string answer;
  BrowseResult expected;
};

TEST_F(BrowseKinds, RequestsAndMapping) {
  BrowseItem song{"t1", "spotify:track:t1", "Song", "A, B", "small"};
  // A saved-tracks page of three entries: a track under "track", a null track, and a track under
  // "item". The null is dropped and "item" is read like "track", so the page maps to two songs
  // with total 9.
  const std::string tracks_page = std::string(R"({"items":[{"track":)") + kTrack + R"(},{"track":null},{"item":)" +
                                  kTrack + R"(}],"total":9})";
  // BrowsePage holds items, total, offset and cursor. Ids are percent-encoded into the path, so
  // p/1?x becomes p%2F1%3Fx, and null or empty entries are dropped. A missing total is 0 for saved
  // shows but the kept item count for recently played and artist albums. FollowedArtists sends the
  // after cursor with a space as + and returns the answer's after; recently played returns its
  // before. Artist albums drop an ill-typed entry and sort newest release date first, ties in
  // answer order and no date last. Search maps every section present in the answer, not only the
  // requested types.
  RequestCase cases[] = {
      {BrowseKind::SavedTracks{5, 20}, "/me/tracks", "limit=20&offset=5", tracks_page,
       {BrowsePage{{song, song}, 9, 5, std::nullopt}}},
      {BrowseKind::SavedTracks{0, 0}, "/me/tracks", "limit=0&offset=0", R"({"items":[]})", {BrowsePage{{}, 0, 0, {}}}},
      {BrowseKind::PlaylistTracks{"p/1?x", 2, 3}, "/playlists/p%2F1%3Fx/items", "limit=3&offset=2", tracks_page,
       {BrowsePage{{song, song}, 9, 2, {}}}},
      {BrowseKind::Playlists{1, 2}, "/me/playlists", "limit=2&offset=1",
       R"({"items":[{"id":"p","uri":"spotify:playlist:p","name":"Mix","images":[],"owner":{"display_name":"Ann"},"items":{"total":7}},
                    {"id":"q","uri":"u","name":"Q","owner":{"display_name":""}},
                    {"id":"r","uri":"u2","name":"R","owner":null,"items":{}}],"total":3})",
       {BrowsePage{{{"p", "spotify:playlist:p", "Mix", "7 bài · Ann", std::nullopt},
                    {"q", "u", "Q", "0 bài", std::nullopt},
                    {"r", "u2", "R", "0 bài", std::nullopt}},
                   3, 1, {}}}},
      {BrowseKind::SavedAlbums{0, 10}, "/me/albums", "limit=10&offset=0",
       R"({"items":[{"album":{"id":"a","uri":"ua","name":"Al","artists":[],"total_tracks":12,"images":[{"width":64,"url":"x"},{"width":64,"url":"y"}]}},
                    {"album":null},{},{"album":{"id":"b","uri":"ub","name":"Bl","artists":[{"name":"Z"}]}}],"total":4})",
       {BrowsePage{{{"a", "ua", "Al", " · 12 bài", "x"}, {"b", "ub", "Bl", "Z", std::nullopt}}, 4, 0, {}}}},
      {BrowseKind::AlbumTracks{"al", 0, 50}, "/albums/al/tracks", "limit=50&offset=0",
       R"({"items":[{"id":"t","uri":"ut","name":"N","artists":[{"name":"A"}]}],"total":1})",
       {BrowsePage{{{"t", "ut", "N", "A", std::nullopt}}, 1, 0, {}}}},
      {BrowseKind::SavedShows{3, 4}, "/me/shows", "limit=4&offset=3",
       R"({"items":[{"show":{"id":"s","uri":"us","name":"Pod","publisher":"Pub","images":[{"url":"i"}]}},{"show":null}]})",
       {BrowsePage{{{"s", "us", "Pod", "Pub", "i"}}, 0, 3, {}}}},
      {BrowseKind::RecentlyPlayed{3}, "/me/player/recently-played", "limit=3",
       std::string(R"({"items":[{"track":)") + kTrack + R"(},{"track":null},{"track":)" + kTrack +
           R"(}],"cursors":{"after":"A1","before":"B1"}})",
       {BrowsePage{{song, song}, 2, 0, "B1"}}},
      {BrowseKind::FollowedArtists{std::nullopt, 20}, "/me/following", "type=artist&limit=20",
       R"({"artists":{"items":[{"id":"ar","uri":"uar","name":"Art","images":[{"width":100,"url":"w"}]}],"total":40,"cursors":{"after":"next"}}})",
       {BrowsePage{{{"ar", "uar", "Art", "", "w"}}, 40, 0, "next"}}},
      {BrowseKind::FollowedArtists{"cur sor", 5}, "/me/following", "type=artist&limit=5&after=cur+sor",
       R"({"artists":{"items":[],"cursors":{"after":null}}})", {BrowsePage{{}, 0, 0, {}}}},
      {BrowseKind::ArtistAlbums{"x", 4}, "/artists/x/albums", "include_groups=album%2Csingle&limit=4",
       R"({"items":[{"id":"1","uri":"u1","name":"One","release_date":"2024-05-01"},
                    {"id":"2","uri":"u2","name":"Two","release_date":"2023"},
                    {"id":"3","uri":"u3","name":"Three"},
                    {"id":"bad","name":5},
                    {"id":"4","uri":"u4","name":"Four","release_date":"2024-05-01"}]})",
       {BrowsePage{{{"1", "u1", "One", "", std::nullopt},
                    {"4", "u4", "Four", "", std::nullopt},
                    {"2", "u2", "Two", "", std::nullopt},
                    {"3", "u3", "Three", "", std::nullopt}},
                   4, 0, {}}}},
      {BrowseKind::ArtistAlbums{"x", 4}, "/artists/x/albums", "include_groups=album%2Csingle&limit=4",
       R"({"items":{}})", {BrowsePage{{}, 0, 0, {}}}},
      {BrowseKind::Search{"sơn tùng", {"track", "album"}, 5}, "/search", "q=s%C6%A1n+t%C3%B9ng&type=track%2Calbum&limit=5",
       std::string(R"({"tracks":{"items":[)") + kTrack + R"(]}})", {ipc::BrowseSearchResults{{song}, {}, {}, {}}}},
      {BrowseKind::Search{"q", {"playlist", "artist"}, 1}, "/search", "q=q&type=playlist%2Cartist&limit=1",
       R"({"playlists":{"items":[null,{"id":"p","uri":"up","name":"P","items":{"total":2}}]},
           "albums":{"items":[{"id":"a","uri":"ua","name":"A","total_tracks":1}]},"artists":{"items":[{"id":"r","uri":"ur","name":"R"}]}})",
       {ipc::BrowseSearchResults{{}, {{"p", "up", "P", "2 bài", std::nullopt}}, {{"a", "ua", "A", " · 1 bài", std::nullopt}},
                                 {{"r", "ur", "R", "", std::nullopt}}}}},
  };
  for (const auto& c : cases) {
    server.answer("/v1" + c.path, ScriptedAnswer::json(c.answer));
    // Several cases share a path, so the count taken before asking lets the check below demand
    // exactly one new request per case.
    std::size_t before = server.count("/v1" + c.path);
    BrowseResult r = ask(c.kind);
    // On failure the actual result is printed in its IPC line form.
    EXPECT_EQ(r, c.expected) << c.path << " -> " << ipc::encode_line(ipc::ServerMsg{ipc::BrowseReply{0, r}});
    auto reqs = server.requests_to("/v1" + c.path);
    ASSERT_EQ(reqs.size(), before + 1) << c.path;
    EXPECT_EQ(reqs.back().method, "GET");
    EXPECT_EQ(reqs.back().query, c.query) << c.path;
    EXPECT_EQ(reqs.back().header("Authorization"), "Bearer tok");
  }
}

// Answers that parse but do not fit the model report "api returned 0:" with the reader's message.
// An answer that is not JSON at all reports under "http: ".
TEST_F(BrowseKinds, AnswersThatDoNotFitAreApiErrorsWithStatusZero) {
  struct Case {
    std::string answer;
    std::string message;
  } cases[] = {
      {R"({"items":[{"track":{"id":null,"name":"x"}}]})", "api returned 0: invalid type: null, expected a string"},
      {R"({"items":[{"track":{"id":"x"}}]})", "api returned 0: missing field `name`"},
      {R"({"items":[],"total":1,"total":2})", "api returned 0: duplicate field `total`"},
      {R"({"items":[{"track":{"name":"n"},"item":{"name":"n"}}]})", "api returned 0: duplicate field `item`"},
      {R"({"items":[],"total":-1})", "api returned 0: invalid type: a negative integer, expected u32"},
      {R"({"items":[],"total":4294967296})", "api returned 0: invalid value: integer `4294967296`, expected u32"},
      {R"({"items":[{"track":{"name":"n","album":{"images":[{"width":1}]}}}]})", "api returned 0: missing field `url`"},
      {R"({"items":null})", "api returned 0: invalid type: null, expected a sequence"},
      {"[1,2,3]", "api returned 0: invalid length 3, expected a record of 2 elements"},
      {"{", "http: "},
  };
  for (const auto& c : cases) {
    // The page record has two positional slots here, items then total, so the three-element array
    // is refused as too long. Because track and item fill one slot, giving both is a duplicate,
    // named by the later key.
    api_answer("/me/tracks", c.answer);
    BrowseResult r = ask(BrowseKind::SavedTracks{0, 1});
    auto* e = std::get_if<BrowseResult::Error>(&r.value);
    ASSERT_TRUE(e) << c.answer;
    // rfind at position 0 is a prefix test, so the cases give only the start of the message.
    EXPECT_EQ(e->message.rfind(c.message, 0), 0u) << e->message;
  }
  // The array form of a record is read by position.
  api_answer("/me/tracks", R"([[[["t","u","N",[["A"]],null]]],3])");
  // Traced: the outer array is the page, with items and total 3. Its one item is an array whose
  // first slot is the track, itself the array of id, uri, name, artists and album. Artists is one
  // record holding the name A, and the null album leaves no cover.
  EXPECT_EQ(ask(BrowseKind::SavedTracks{0, 1}), (BrowseResult{BrowsePage{{{"t", "u", "N", "A", std::nullopt}}, 3, 0, {}}}));
}

// A 429 becomes a rate-limit message that uses Retry-After, read as 7 from "+7".
TEST_F(BrowseKinds, ErrorsBecomeErrorResults) {
  server.answer("/v1/me/tracks", ScriptedAnswer{429, {{"Retry-After", "+7"}}, ""});
  EXPECT_EQ(ask(BrowseKind::SavedTracks{0, 1}), (BrowseResult{BrowseResult::Error{"rate limited, retry after 7s"}}));
  // The 500 body ends in an incomplete UTF-8 sequence, and the message carries the replacement
  // character in its place.
  server.answer("/v1/me/tracks", ScriptedAnswer::json("bad \xc3", 500));
  EXPECT_EQ(ask(BrowseKind::SavedTracks{0, 1}), (BrowseResult{BrowseResult::Error{"api returned 500: bad \xEF\xBF\xBD"}}));
}

// Like and Unlike both use /me/library, with PUT and DELETE respectively, and turn the track id
// into a track URI inside a uris list.
TEST_F(BrowseKinds, LikeAndUnlike) {
  server.answer("/v1/me/library", ScriptedAnswer{200, {}, ""});
  EXPECT_EQ(ask(BrowseKind::Like{"t1"}), (BrowseResult{BrowseResult::Ok{}}));
  EXPECT_EQ(ask(BrowseKind::Unlike{"t2"}), (BrowseResult{BrowseResult::Ok{}}));
  auto reqs = server.requests_to("/v1/me/library");
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "PUT");
  EXPECT_EQ(reqs[0].body, R"({"uris":["spotify:track:t1"]})");
  EXPECT_EQ(reqs[1].method, "DELETE");
  EXPECT_EQ(reqs[1].body, R"({"uris":["spotify:track:t2"]})");
  // Any other non-success status keeps its code and body in the message.
  server.answer("/v1/me/library", ScriptedAnswer{403, {}, "no"});
  EXPECT_EQ(ask(BrowseKind::Like{"t1"}), (BrowseResult{BrowseResult::Error{"api returned 403: no"}}));
}

// With no WebApi every kind, including Home and Like, gets the same not-configured error.
TEST_F(BrowseKinds, WithoutALoginEveryKindIsNotConfigured) {
  for (BrowseKind::Value kind : {BrowseKind::Value{BrowseKind::SavedTracks{}}, BrowseKind::Value{BrowseKind::Home{}},
                                 BrowseKind::Value{BrowseKind::Like{"x"}}}) {
    EXPECT_EQ(browse_answer(BrowseKind{kind}, nullptr, cache_),
              (BrowseResult{BrowseResult::Error{"Chưa cấu hình Web API (thiếu cache/webapi.json)"}}));
  }
  // No request reached the server, not even one for a token.
  EXPECT_EQ(server.total(), 0u);
}

}  // namespace
}  // namespace quavermix::daemon::webapi
