// Browse replies: which request they answer, what they change, and what a lost connection
// releases.
#include <gtest/gtest.h>

#include "ui/app/tests/app_harness.hpp"

namespace quavermix::ui {
namespace {

using apptest::browse_item;
using apptest::Harness;
using apptest::line_of;
using B = Button;
using C = ipc::Command;
using K = ipc::BrowseKind;
using Res = ipc::BrowseResult;

// Pads the total by 100 past the item count, so a test can tell that a list's total came from the
// reply: one item gives 101.
ipc::BrowsePage page(std::vector<ipc::BrowseItem> items) {
  ipc::BrowsePage p;
  p.total = static_cast<std::uint32_t>(items.size()) + 100;
  p.items = std::move(items);
  return p;
}

// Each section holds one Recent item, so the section count alone sets how far the Home row may go;
// three sections give rows 0 to 2.
ipc::HomeFeed feed_of(std::size_t sections) {
  ipc::HomeFeed f;
  for (std::size_t i = 0; i < sections; ++i) f.sections.push_back({ipc::HomeSectionKind::Recent, {browse_item("x")}, {}});
  return f;
}

TEST(AppReplies, HomeRequestedOnceWhileReadyAndFeedApplied) {
  Harness h;
  h.connect();
  // Connecting sends exactly one request, Home with id 1, and nothing else on the wire.
  EXPECT_EQ(h.take_lines(), std::vector<std::string>{line_of(C{ipc::BrowseRequest{1, {K::Home{false}}}})});
  EXPECT_TRUE(h.app.home.loading);
  // A row past the end of the coming feed, so the reply must clamp it to the last section: 3
  // sections give row 2, and one zero column per section.
  h.app.home.row = 5;
  h.reply(1, feed_of(3));
  EXPECT_FALSE(h.app.home.loading);
  EXPECT_EQ(h.app.home.row, 2u);
  EXPECT_EQ(h.app.home.columns, (std::vector<std::size_t>{0, 0, 0}));
  h.frame();
  EXPECT_TRUE(h.take_lines().empty());  // a feed is held: no further request
  // An error clears the loading flag, shows the text, and Home is asked again 5 s later.
  h.app.home.feed.reset();
  h.frame();
  const auto id = h.app.pending_id;
  h.reply(id, Res::Error{"Chưa cấu hình Web API (thiếu cache/webapi.json)"});
  EXPECT_EQ(h.toast_text(), "Chưa cấu hình Web API (thiếu cache/webapi.json)");
  EXPECT_FALSE(h.app.home.loading);
  EXPECT_FALSE(h.app.pending);  // not at once: without a login every answer is this error
  // Only once the retry delay has passed does a frame send Home again, taking the next id from the
  // counter.
  h.clock.advance(HomeScreen::kErrorRetryDelay);
  h.frame();
  EXPECT_TRUE(h.app.pending);
  EXPECT_EQ(h.app.pending_id, id + 1);
}

// Each case puts a pending kind against a result of the matching or another type; a mismatched
// type is consumed silently, with no toast and the list left loading.
TEST(AppReplies, ResultTableByPendingKind) {
  struct Case {
    const char* name;
    PendingBrowse slot;
    Res::Value result;
    bool list_loaded;
    const char* toast;
  } cases[] = {
      {"list page", {PendingBrowse::LibraryList{LibraryCategory::Playlists}}, page({browse_item("p")}), true, ""},
      {"list error", {PendingBrowse::LibraryList{LibraryCategory::Playlists}}, Res::Error{"e1"}, false, "e1"},
      {"list gets ok", {PendingBrowse::LibraryList{LibraryCategory::Playlists}}, Res::Ok{}, false, ""},
      {"like ok", {PendingBrowse::Like{true}}, Res::Ok{}, false, "Liked"},
      {"unlike ok", {PendingBrowse::Like{false}}, Res::Ok{}, false, "Unliked"},
      {"like error", {PendingBrowse::Like{true}}, Res::Error{"e2"}, false, "e2"},
      {"like gets page", {PendingBrowse::Like{true}}, page({}), false, ""},
  };
  for (auto& c : cases) {
    Harness h;
    h.connect();
    // On Settings no screen asks for anything once the slot is free, so the slot must stay empty
    // after each reply.
    h.app.tab = Tab::Settings;
    h.app.pending.reset();
    // Loading and a cursor of 4 are set beforehand, so only a list page can switch loading to
    // loaded, and no result may move the cursor.
    h.app.library.list.loading = true;
    h.app.library.list.cursor = 4;
    h.app.pending = c.slot;
    h.app.pending_id = 77;
    h.reply(77, c.result);
    EXPECT_FALSE(h.app.pending) << c.name;
    EXPECT_EQ(h.app.library.list.loaded, c.list_loaded) << c.name;
    EXPECT_EQ(h.app.library.list.loading, !c.list_loaded) << c.name;
    EXPECT_EQ(h.app.library.list.cursor, 4u) << c.name;  // kept
    EXPECT_EQ(h.toast_text(), c.toast) << c.name;
  }
}

TEST(AppReplies, UnknownIdsAreDropped) {
  Harness h;
  h.connect();
  h.app.tab = Tab::Settings;
  const auto pending_id = h.app.pending_id;  // the Home request
  // An id that matches no request leaves the Home request pending and stores no feed.
  h.reply(pending_id + 50, feed_of(2));
  EXPECT_TRUE(h.app.pending);
  EXPECT_FALSE(h.app.home.feed);
}

TEST(AppReplies, CoverRepliesDecodeOrFailTheirUrl) {
  Harness h;
  h.connect();
  h.app.tile_covers.insert_pending("http://a");
  h.app.tile_covers.insert_pending("http://b");
  // Cover requests are matched by id to their URL, apart from the single browse slot.
  h.app.cover_requests = {{40, "http://a"}, {41, "http://b"}};
  // A fetched cover is handed to the decoder as a path and URL pair; the entry stays pending until
  // the decode returns.
  h.reply(40, Res::Cover{"http://a", "/cache/covers/a.jpg"});
  h.reply(41, Res::Error{"404"});
  EXPECT_EQ(h.covers.tiles_asked, (std::vector<std::pair<std::string, std::string>>{{"/cache/covers/a.jpg", "http://a"}}));
  EXPECT_TRUE(std::holds_alternative<CoverPending>(*h.app.tile_covers.entry("http://a")));
  EXPECT_TRUE(std::holds_alternative<CoverFailed>(*h.app.tile_covers.entry("http://b")));
  EXPECT_TRUE(h.app.cover_requests.empty());
  EXPECT_FALSE(h.app.toast);  // cover errors are silent
  // A finished decode is picked up on the next frame and stored under its URL; every pixel is 7.
  Thumbnail t{150, 150, std::vector<std::uint32_t>(150 * 150, 7)};
  h.covers.tiles_done.push_back({"http://a", t});
  h.frame();
  ASSERT_TRUE(h.app.tile_covers.get("http://a"));
  EXPECT_EQ(h.app.tile_covers.get("http://a")->pixels[0], 7u);
}

TEST(AppReplies, SearchRequestTakesTheNextIdOfTheCounter) {
  Harness h;
  h.connect();
  h.app.tab = Tab::Search;
  h.reply(h.app.pending_id, feed_of(1));
  // Home took id 1, so the counter stands at 2 and now at 5; the search must take 5 from the
  // counter, not the last pending id plus one.
  h.app.next_request_id += 3;  // ids taken meanwhile by other requests
  h.app.search.query = "a";
  h.app.search.keyboard_row = 3;
  h.app.search.keyboard_col = 3;
  h.take_lines();
  // Row 3, column 3 is the submit key.
  h.press(B::A);
  EXPECT_EQ(h.app.pending_id, 5u);
}

TEST(AppReplies, LatePageForAnotherListIsDropped) {
  Harness h;
  h.connect();
  h.reply(h.app.pending_id, feed_of(1));
  h.app.tab = Tab::Library;
  h.frame();  // Playlists requested
  const auto playlists_id = h.app.pending_id;
  ASSERT_TRUE(h.app.library.list.loading);
  // The user switches category before the answer arrives.
  h.app.library.category = LibraryCategory::Albums;
  h.app.library.list = ItemList{};
  // The Playlists page is dropped, yet it frees the slot, and the Albums list is asked for at
  // once.
  h.reply(playlists_id, page({browse_item("playlist")}));
  EXPECT_NE(h.app.pending_id, playlists_id);  // the slot was free again: Albums asked for
  EXPECT_TRUE(h.app.library.list.items.empty());
  EXPECT_TRUE(h.app.library.list.loading);
  h.reply(h.app.pending_id, page({browse_item("album")}));
  ASSERT_EQ(h.app.library.list.items.size(), 1u);
  EXPECT_EQ(h.app.library.list.items[0].uri, "album");
  // One item plus the 100 added by page().
  EXPECT_EQ(h.app.library.list.total, 101u);

  // A detail page for a detail that was closed or replaced is dropped too.
  h.app.library.detail = Detail{"pl1", "One", {}, DetailKind::Playlist, false};
  // An open playlist detail asks for its first 50 tracks from offset 0.
  h.frame();
  const auto first = h.app.pending_id;
  EXPECT_EQ(h.take_lines().back(), line_of(C{ipc::BrowseRequest{first, {K::PlaylistTracks{"pl1", 0, 50}}}}));
  // Replacing the detail before its answer makes that page stale; its arrival frees the slot and
  // the artist's albums are asked for under the next id.
  h.app.library.detail = Detail{"ar1", "Artist", {}, DetailKind::Artist, true};
  h.reply(first, page({browse_item("track")}));
  EXPECT_TRUE(h.app.library.detail->list.items.empty());
  EXPECT_EQ(h.take_lines().back(), line_of(C{ipc::BrowseRequest{first + 1, {K::ArtistAlbums{"ar1", 30}}}}));
  h.reply(first + 1, page({browse_item("album1")}));
  EXPECT_EQ(h.app.library.detail->list.items.size(), 1u);
  EXPECT_TRUE(h.app.library.detail->list.loaded);
}

// Only the page of a list the user has left is dropped: its error still shows.
TEST(AppReplies, LateErrorForAListTheUserLeftStillShowsItsToast) {
  Harness h;
  h.connect();
  h.reply(h.app.pending_id, feed_of(1));
  h.app.tab = Tab::Library;
  h.frame();  // Playlists requested
  const auto playlists_id = h.app.pending_id;
  h.app.library.category = LibraryCategory::Albums;
  h.app.library.list = ItemList{};
  // Dropping applies to pages only: the error of the left list still shows.
  h.reply(playlists_id, Res::Error{"Lỗi danh sách"});
  EXPECT_EQ(h.toast_text(), "Lỗi danh sách");

  h.app.library.detail = Detail{"pl1", "One", {}, DetailKind::Playlist, false};
  // The Albums reply frees the slot, and the detail set just before is requested in the same step.
  h.reply(h.app.pending_id, page({}));  // Albums, asked for meanwhile; then the detail is asked for
  ASSERT_TRUE(h.app.pending);
  const auto detail_id = h.app.pending_id;
  h.app.library.detail.reset();  // closed before its answer
  // The error of a closed detail still toasts and does not reopen the detail.
  h.reply(detail_id, Res::Error{"Lỗi chi tiết"});
  EXPECT_EQ(h.toast_text(), "Lỗi chi tiết");
  EXPECT_FALSE(h.app.library.detail);
}

TEST(AppReplies, LostConnectionReleasesRequestsAndLoadingFlags) {
  struct Case {
    const char* name;
    Tab tab;
    bool wire_closes;  // else a write fails
  } cases[] = {
      {"library, reader ends", Tab::Library, true},
      {"library, write fails", Tab::Library, false},
      {"search, reader ends", Tab::Search, true},
      {"home, reader ends", Tab::Home, true},
  };
  for (const auto& c : cases) {
    Harness h;
    h.connect();
    // Off Home, the Home request is answered first so the slot is free for the tab's own request;
    // on Home that request is the one left pending.
    if (c.tab != Tab::Home) h.reply(h.app.pending_id, feed_of(1));
    h.app.tab = c.tab;
    if (c.tab == Tab::Search) {
      h.app.search.query = "x";
      h.app.search.keyboard_row = 3;
      h.app.search.keyboard_col = 3;
      h.press(B::A);
    } else {
      h.frame();
    }
    ASSERT_TRUE(h.app.pending) << c.name;
    // A cover in flight under id 99, to check that losing the link releases it too.
    h.app.tile_covers.insert_pending("http://c");
    h.app.cover_requests[99] = "http://c";
    // The reader ending is noticed on a frame; a broken writer only when the Start press writes a
    // command.
    if (c.wire_closes) {
      h.wire->close();
      h.frame();
    } else {
      h.wire->break_writes();
      h.press(B::Start);
    }
    EXPECT_FALSE(h.app.connected()) << c.name;
    EXPECT_FALSE(h.app.pending) << c.name;
    EXPECT_TRUE(h.app.cover_requests.empty()) << c.name;
    EXPECT_FALSE(h.app.tile_covers.contains("http://c")) << c.name;  // may be asked for again
    EXPECT_FALSE(h.app.library.list.loading) << c.name;
    EXPECT_FALSE(h.app.search.results.loading) << c.name;
    EXPECT_FALSE(h.app.home.loading) << c.name;

    // The next connection asks again for what the screen shows.
    h.reconnect();
    ASSERT_TRUE(h.app.ready()) << c.name;
    if (c.tab == Tab::Search) {
      h.press(B::A);  // the user submits again
    }
    EXPECT_TRUE(h.app.pending) << c.name;
    EXPECT_EQ(h.take_lines().size(), 1u) << c.name;
  }
}

TEST(AppReplies, BrowseWriteFailureLeavesNothingPending) {
  Harness h;
  // The first frame connects; the ready state then makes the app send Home into a broken writer.
  h.frame();
  h.wire->break_writes();
  h.wire->send_state(apptest::ready_state());
  h.frame();
  EXPECT_FALSE(h.app.pending);
  EXPECT_FALSE(h.app.home.loading);
  EXPECT_FALSE(h.app.connected());
}

TEST(AppCover, NowPlayingCoverFollowsTheTrack) {
  Harness h;
  auto s = apptest::ready_state();
  s.track = apptest::track("t:1");
  s.track->cover_path = "/covers/1.jpg";
  h.connect(s);
  // Connecting with a cover path asks for exactly one now-playing decode of that path.
  EXPECT_EQ(h.covers.now_playing_asked, std::vector<std::string>{"/covers/1.jpg"});
  const Thumbnail big{380, 380, std::vector<std::uint32_t>(380 * 380, 1)};
  const Thumbnail small{48, 48, std::vector<std::uint32_t>(48 * 48, 2)};
  // The path changes while the first decode runs: its late result is dropped.
  s.track->cover_path = "/covers/2.jpg";
  h.deliver(s);
  h.covers.now_playing_done.push_back({"/covers/1.jpg", std::pair{big, small}});
  h.frame();
  EXPECT_FALSE(h.app.now_playing.cover_large);
  h.covers.now_playing_done.push_back({"/covers/2.jpg", std::pair{big, small}});
  h.frame();
  ASSERT_TRUE(h.app.now_playing.cover_large);
  EXPECT_EQ(h.app.now_playing.cover_small->width, 48u);
  // No cover path: both cleared, nothing decoded.
  s.track->cover_path.reset();
  h.deliver(s);
  EXPECT_FALSE(h.app.now_playing.cover_large);
  EXPECT_EQ(h.covers.now_playing_asked.size(), 2u);
}

}  // namespace
}  // namespace quavermix::ui
