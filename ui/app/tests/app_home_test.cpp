// The Home tab against scripted daemon answers: the feed request and its retries, the cursors,
// A, X, Y and B by row and uri kind, and the tile cover requests.
#include <gtest/gtest.h>

#include <algorithm>

#include "ui/app/tests/app_harness.hpp"

namespace quavermix::ui {
namespace {

using apptest::Harness;
using apptest::line_of;
using B = Button;
using C = ipc::Command;
using K = ipc::BrowseKind;
using Kind = ipc::HomeSectionKind;
using Res = ipc::BrowseResult;

ipc::BrowseItem item(std::string uri, std::optional<std::string> cover = std::nullopt) {
  return {"id-" + uri, uri, "Name " + uri, "Sub " + uri, std::move(cover)};
}

// A row of `n` items with uris "<prefix>0", "<prefix>1", … and covers "http://c/<prefix>i" when
// `covers` is set.
ipc::HomeSection row(Kind kind, std::size_t n, const std::string& prefix, bool covers = false) {
  ipc::HomeSection s{kind, {}, std::nullopt};
  for (std::size_t i = 0; i < n; ++i) {
    const std::string id = prefix + std::to_string(i);
    s.items.push_back(item(id, covers ? std::optional<std::string>("http://c/" + id) : std::nullopt));
  }
  return s;
}

ipc::HomeFeed feed(std::vector<ipc::HomeSection> sections, std::optional<std::string> name = std::nullopt) {
  return ipc::HomeFeed{std::move(name), std::move(sections)};
}

// Ready on the Home tab with the feed delivered as the answer to the automatic request.
void ready_with(Harness& h, ipc::HomeFeed f) {
  h.connect();
  ASSERT_TRUE(h.app.pending);
  h.reply(h.app.pending_id, std::move(f));
  ASSERT_TRUE(h.app.home.feed);
}

TEST(HomeKeys, CursorsStayInsideTheFeedAndASmallerFeedClampsThem) {
  Harness h;
  ready_with(h, feed({row(Kind::Recent, 3, "spotify:album:a"), row(Kind::Playlists, 0, "p"),
                      row(Kind::Albums, 5, "spotify:album:c")}));
  auto& home = h.app.home;
  h.press(B::Up);
  EXPECT_EQ(home.row, 0u);  // no wrap at the top
  h.press(B::Left);
  EXPECT_EQ(home.columns[0], 0u);
  for (int i = 0; i < 4; ++i) h.press(B::Right);
  EXPECT_EQ(home.columns[0], 2u);  // the last of three
  h.press(B::Down);
  EXPECT_EQ(home.row, 1u);
  // The empty row: the arrows along it, A and X do nothing.
  h.take_lines();
  h.press(B::Right);
  h.press(B::A);
  h.press(B::X);
  EXPECT_EQ(home.columns[1], 0u);
  EXPECT_EQ(h.app.tab, Tab::Home);
  EXPECT_TRUE(h.take_commands().empty());
  h.press(B::Down);
  h.press(B::Down);
  EXPECT_EQ(home.row, 2u);  // no wrap at the bottom
  for (int i = 0; i < 3; ++i) h.press(B::Right);
  EXPECT_EQ(home.columns, (std::vector<std::size_t>{2, 0, 3}));  // each row keeps its own column

  // Y asks again; the feed on screen stays until the smaller one comes, then every column is 0
  // and the row is pulled to the last section.
  h.take_lines();
  h.press(B::Y);
  EXPECT_EQ(h.take_lines(), std::vector<std::string>{line_of(C{ipc::BrowseRequest{h.app.pending_id, {K::Home{true}}}})});
  EXPECT_EQ(home.feed->sections.size(), 3u);
  h.reply(h.app.pending_id, feed({row(Kind::Recent, 4, "x"), row(Kind::Recent, 4, "y")}));
  EXPECT_EQ(home.row, 1u);
  EXPECT_EQ(home.columns, (std::vector<std::size_t>{0, 0}));
  // A feed put in place without the reply path is met by the key step: columns fit it.
  home.feed->sections.push_back(row(Kind::Recent, 2, "z"));
  h.press(B::Down);
  EXPECT_EQ(home.columns.size(), 3u);
  EXPECT_EQ(home.row, 2u);
}

TEST(HomeKeys, APlaysTheTopTracksRowAsAListAndAnythingElseByUri) {
  struct Case {
    const char* name;
    Kind kind;
    bool connected;
    std::size_t column;
    std::vector<std::string> commands;
    bool played_list_replaced;
  } cases[] = {
      {"top tracks", Kind::TopTracks, true, 4,
       {line_of(C{C::PlayTracks{{"t0", "t1", "t2", "t3", "t4", "t5"}, 4}})}, true},
      {"recent", Kind::Recent, true, 2, {line_of(C{C::PlayUri{"t2"}})}, false},
      {"artist radio", Kind::ArtistRadio, true, 0, {line_of(C{C::PlayUri{"t0"}})}, false},
      {"no connection", Kind::Recent, false, 1, {}, false},
  };
  for (const auto& c : cases) {
    Harness h;
    ready_with(h, feed({row(c.kind, 6, "t")}));
    h.app.now_playing.played_list = std::vector<ipc::BrowseItem>{item("before")};
    for (std::size_t i = 0; i < c.column; ++i) h.press(B::Right);
    h.take_lines();
    if (!c.connected) h.wire->break_writes();  // the play command cannot be written
    h.press(B::A);
    EXPECT_EQ(h.app.connected(), c.connected) << c.name;
    EXPECT_EQ(h.app.tab, Tab::NowPlaying) << c.name;  // also without a connection
    if (c.connected) {
      EXPECT_EQ(h.take_commands(), c.commands) << c.name;
    }
    ASSERT_TRUE(h.app.now_playing.played_list) << c.name;
    if (c.played_list_replaced) {
      EXPECT_EQ(*h.app.now_playing.played_list, h.app.home.feed->sections[0].items) << c.name;
    } else {
      EXPECT_EQ(h.app.now_playing.played_list->front().uri, "before") << c.name;
    }
  }
}

TEST(HomeKeys, XOpensAlbumsPlaylistsAndArtistsInTheLibrary) {
  struct Case {
    const char* uri;
    std::optional<DetailKind> kind;
    std::optional<K> request;
  } cases[] = {
      {"spotify:album:al", DetailKind::Album, K{K::AlbumTracks{"id-spotify:album:al", 0, 50}}},
      {"spotify:playlist:pl", DetailKind::Playlist, K{K::PlaylistTracks{"id-spotify:playlist:pl", 0, 50}}},
      {"spotify:artist:ar", DetailKind::Artist, K{K::ArtistAlbums{"id-spotify:artist:ar", 30}}},
      {"spotify:station:artist:ar", DetailKind::Artist, K{K::ArtistAlbums{"id-spotify:station:artist:ar", 30}}},
      {"spotify:station:track:tr", std::nullopt, std::nullopt},  // reads as a track
      {"spotify:track:tr", std::nullopt, std::nullopt},
      {"spotify:show:sh", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    Harness h;
    ipc::HomeSection s{Kind::Recent, {item("spotify:album:first"), item(c.uri)}, std::nullopt};
    ready_with(h, feed({s}));
    // A detail opened before is replaced.
    h.app.library.detail = Detail{"old", "Old", {}, DetailKind::Playlist, false};
    h.press(B::Right);
    h.take_lines();
    h.press(B::X);
    if (!c.kind) {
      EXPECT_EQ(h.app.tab, Tab::Home) << c.uri;
      EXPECT_EQ(h.app.library.detail->id, "old") << c.uri;
      continue;
    }
    EXPECT_EQ(h.app.tab, Tab::Library) << c.uri;
    ASSERT_TRUE(h.app.library.detail) << c.uri;
    const Detail& d = *h.app.library.detail;
    EXPECT_EQ(d.id, "id-" + std::string(c.uri)) << c.uri;
    EXPECT_EQ(d.name, "Name " + std::string(c.uri)) << c.uri;
    EXPECT_EQ(d.kind, *c.kind) << c.uri;
    EXPECT_TRUE(d.opened_from_home) << c.uri;
    // The Library asks for the detail in the same frame, then B goes back to Home.
    EXPECT_EQ(h.take_lines(), std::vector<std::string>{line_of(C{ipc::BrowseRequest{h.app.pending_id, *c.request}})});
    h.press(B::B);
    EXPECT_EQ(h.app.tab, Tab::Home) << c.uri;
    EXPECT_FALSE(h.app.library.detail) << c.uri;
  }
}

TEST(HomeKeys, BLeavesForNowPlayingAndYIsDroppedWhileTheSlotIsBusy) {
  Harness h;
  ready_with(h, feed({row(Kind::Recent, 2, "a")}));
  h.app.pending = PendingBrowse{PendingBrowse::Search{}};
  h.app.pending_id = 500;
  h.take_lines();
  h.press(B::Y);
  EXPECT_FALSE(h.app.home.loading);
  EXPECT_TRUE(h.take_lines().empty());
  h.press(B::B);
  EXPECT_EQ(h.app.tab, Tab::NowPlaying);
}

TEST(HomeRequest, AnErrorWaitsFiveSecondsBeforeTheNextAutomaticRequestButYAsksAtOnce) {
  Harness h;
  h.connect();
  for (int round = 0; round < 2; ++round) {
    const auto id = h.app.pending_id;
    h.take_lines();
    h.reply(id, Res::Error{"Web API not configured"});
    EXPECT_EQ(h.toast_text(), "Web API not configured");
    EXPECT_FALSE(h.app.home.loading);
    // Not on the very next frames: 4.9 s go by without a request.
    for (int i = 0; i < 306; ++i) h.frame();
    EXPECT_FALSE(h.app.pending) << round;
    EXPECT_TRUE(h.take_lines().empty()) << round;
    for (int i = 0; i < 10 && !h.app.pending; ++i) h.frame();
    ASSERT_TRUE(h.app.pending) << round;
    EXPECT_EQ(h.take_lines(), std::vector<std::string>{line_of(C{ipc::BrowseRequest{id + 1, {K::Home{false}}}})});
  }
  // After an error Y does not wait.
  h.reply(h.app.pending_id, Res::Error{"again"});
  h.take_lines();
  h.press(B::Y);
  EXPECT_EQ(h.take_lines(), std::vector<std::string>{line_of(C{ipc::BrowseRequest{h.app.pending_id, {K::Home{true}}}})});
  // A feed ends the waiting for good: a later error waits again from its own arrival.
  h.reply(h.app.pending_id, feed({}));
  EXPECT_FALSE(h.app.home.retry_at);
}

TEST(HomeRequest, AnyAnswerClearsTheLoadingFlag) {
  const Res::Value answers[] = {Res::Ok{}, Res::Page{}, Res::Cover{"u", "/p"}, Res::Search{}};
  for (const auto& answer : answers) {
    Harness h;
    h.connect();
    ASSERT_TRUE(h.app.home.loading);
    const auto id = h.app.pending_id;
    h.take_lines();
    h.reply(id, answer);
    EXPECT_FALSE(h.app.home.feed) << answer.index();
    EXPECT_FALSE(h.app.home.loading) << answer.index();
    EXPECT_FALSE(h.app.pending) << answer.index();
    // Unexpected, but an answer: Home is asked again, after the same wait as after an error.
    for (int i = 0; i < 320 && !h.app.pending; ++i) h.frame();
    EXPECT_TRUE(h.app.home.loading) << answer.index();
    EXPECT_EQ(h.take_lines(), std::vector<std::string>{line_of(C{ipc::BrowseRequest{id + 1, {K::Home{false}}}})});
  }
}

// The URLs of the cover requests written since the last call, in order.
std::vector<std::string> cover_lines(Harness& h, std::uint64_t* first_id = nullptr) {
  std::vector<std::string> urls;
  for (const auto& l : h.take_lines()) {
    const auto at = l.find(R"("kind":"cover","url":")");
    if (at == std::string::npos) continue;
    const auto start = at + std::string(R"("kind":"cover","url":")").size();
    urls.push_back(l.substr(start, l.find('"', start) - start));
    if (first_id && urls.size() == 1) *first_id = std::stoull(l.substr(l.find(R"("id":)") + 5));
  }
  return urls;
}

// Answers every cover request in flight with a cover file.
void answer_covers(Harness& h) {
  const auto requests = h.app.cover_requests;
  for (const auto& [id, url] : requests) h.wire->send_reply({id, {Res::Cover{url, "/covers/" + std::to_string(id)}}});
  h.frame();
}

TEST(HomeCovers, ThreeRowsEightTilesThreeInFlight) {
  Harness h;
  ready_with(h, feed({row(Kind::Recent, 10, "r", true), row(Kind::Recent, 30, "m", true),
                      row(Kind::Recent, 6, "s", true), row(Kind::Recent, 4, "far", true)}));
  // Row 0, column 0: the three rows are 0 and 1 (no row above).
  auto expect_candidates = [&](std::vector<std::string> urls) {
    for (auto& u : urls) u = "http://c/" + u;
    EXPECT_EQ(h.app.home.tile_cover_candidates(CoverCache{}), urls);
  };
  expect_candidates({"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7"});
  h.press(B::Down);
  for (int i = 0; i < 12; ++i) h.press(B::Right);
  ASSERT_EQ(h.app.home.columns[1], 12u);
  // Row 1 at column 12 of 30: items 7 to 14; row 2 has 6 items: all of them; row 3 is too far.
  expect_candidates({"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "m7", "m8", "m9", "m10", "m11", "m12", "m13",
                     "m14", "s0", "s1", "s2", "s3", "s4", "s5"});

  // The requests went out three at a time, in order, each answered before the next ones.
  Harness g;
  ready_with(g, feed({row(Kind::Recent, 10, "r", true)}));
  std::uint64_t first_id = 0;
  EXPECT_EQ(cover_lines(g, &first_id), (std::vector<std::string>{"http://c/r0", "http://c/r1", "http://c/r2"}));
  EXPECT_EQ(first_id, 2u);  // the Home request took 1
  EXPECT_EQ(g.app.cover_requests.size(), 3u);
  g.frame();
  EXPECT_TRUE(cover_lines(g).empty());  // none while three are out
  g.wire->send_reply({first_id, {Res::Cover{"http://c/r0", "/covers/r0.jpg"}}});
  g.frame();
  EXPECT_EQ(cover_lines(g), std::vector<std::string>{"http://c/r3"});  // one answered, one more asked
  EXPECT_EQ(g.covers.tiles_asked, (std::vector<std::pair<std::string, std::string>>{{"/covers/r0.jpg", "http://c/r0"}}));
  for (int i = 0; i < 3; ++i) answer_covers(g);
  EXPECT_EQ(g.app.tile_covers.size(), 8u);  // the eight tiles in view, each asked for once
  g.frame();
  EXPECT_TRUE(g.app.cover_requests.empty());
  // Off the Home tab nothing new is asked for.
  g.app.tab = Tab::Settings;
  g.app.home.columns[0] = 9;
  g.frame();
  EXPECT_TRUE(g.app.cover_requests.empty());
  g.app.tab = Tab::Home;
  g.frame();
  EXPECT_EQ(g.app.cover_requests.size(), 2u);  // r8 and r9 came into view
}

TEST(HomeCovers, NothingIsEnteredWithoutAConnectionAndADuplicateUrlIsAskedOnce) {
  Harness h;
  ipc::HomeSection s{Kind::Recent,
                     {item("a", "http://c/same"), item("b", "http://c/same"), item("c", "http://c/other")},
                     std::nullopt};
  ipc::HomeSection below{Kind::Recent, {item("d", "http://c/same")}, std::nullopt};
  h.connector.outcomes.clear();  // no daemon
  h.app.home.feed = feed({s, below});
  for (int i = 0; i < 5; ++i) h.frame();
  EXPECT_EQ(h.app.tile_covers.size(), 0u);  // not entered as pending: it would never load
  EXPECT_TRUE(h.app.cover_requests.empty());

  h.connector.outcomes.push_back(h.wire);
  for (int i = 0; i < 100 && !h.app.connected(); ++i) h.frame();
  ASSERT_TRUE(h.app.connected());
  h.frame();
  EXPECT_EQ(cover_lines(h), (std::vector<std::string>{"http://c/same", "http://c/other"}));
  EXPECT_EQ(h.app.cover_requests.size(), 2u);
  answer_covers(h);
  h.frame();
  EXPECT_TRUE(cover_lines(h).empty());
}

TEST(HomeCovers, TheCacheKeepsSixtyAndAnAnswerForAnEvictedUrlIsDropped) {
  Harness h;
  ready_with(h, feed({row(Kind::Recent, 80, "long", true)}));
  std::uint64_t long0 = 0;
  ASSERT_EQ(cover_lines(h, &long0).front(), "http://c/long0");
  // Walk right along the row answering every cover request but the first.
  const auto answer_all_but_long0 = [&] {
    const auto requests = h.app.cover_requests;
    for (const auto& [id, url] : requests) {
      if (id != long0) h.wire->send_reply({id, {Res::Cover{url, "/covers/" + std::to_string(id)}}});
    }
    h.frame();
  };
  for (int col = 0; col < 79; ++col) {
    answer_all_but_long0();
    h.press(B::Right);
    ASSERT_LE(h.app.cover_requests.size(), App::kMaxCoverRequests);
  }
  for (int i = 0; i < 4; ++i) answer_all_but_long0();
  EXPECT_EQ(h.app.tile_covers.size(), CoverCache::kMaxEntries);
  EXPECT_FALSE(h.app.tile_covers.contains("http://c/long0"));  // the oldest went first
  EXPECT_TRUE(h.app.tile_covers.contains("http://c/long79"));
  // The late answer is still decoded, and its thumbnail dropped.
  h.reply(long0, Res::Cover{"http://c/long0", "/covers/long0.jpg"});
  EXPECT_EQ(h.covers.tiles_asked.back(), (std::pair<std::string, std::string>{"/covers/long0.jpg", "http://c/long0"}));
  h.covers.tiles_done.push_back({"http://c/long0", Thumbnail{1, 1, {5}}});
  h.frame();
  EXPECT_FALSE(h.app.tile_covers.contains("http://c/long0"));
  EXPECT_EQ(h.app.tile_covers.size(), CoverCache::kMaxEntries);
}

}  // namespace
}  // namespace quavermix::ui
