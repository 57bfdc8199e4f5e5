// The Library tab against scripted daemon answers: the one request per category selection,
// L2 and R2, the wrap-around cursor, A and X on the lists and on the details, like and unlike.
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

ipc::BrowsePage page(std::size_t n, const std::string& prefix) {
  ipc::BrowsePage p;
  for (std::size_t i = 0; i < n; ++i) p.items.push_back(browse_item(prefix + std::to_string(i)));
  p.total = static_cast<std::uint32_t>(n);
  return p;
}

std::string request_line(std::uint64_t id, K kind) { return line_of(C{ipc::BrowseRequest{id, std::move(kind)}}); }

// Ready, the Home request answered, on the Library tab with its first request written.
void on_library(Harness& h) {
  h.connect();
  h.answer_home();
  h.app.tab = Tab::Library;
  h.take_lines();
  h.frame();
}

TEST(LibraryCategories, EachSelectionIsAskedForOnceAndL2R2Wrap) {
  Harness h;
  on_library(h);
  EXPECT_EQ(h.take_lines(), std::vector<std::string>{request_line(h.app.pending_id, K{K::Playlists{0, 50}})});
  h.reply(h.app.pending_id, page(3, "p"));
  for (int i = 0; i < 5; ++i) h.frame();
  EXPECT_TRUE(h.take_lines().empty());  // loaded: not asked again
  struct Step {
    Button key;
    LibraryCategory becomes;
    K request;
  } steps[] = {
      {B::L2, LibraryCategory::Albums, K{K::SavedAlbums{0, 50}}},     // Playlists wraps to Albums
      {B::R2, LibraryCategory::Playlists, K{K::Playlists{0, 50}}},    // Albums wraps to Playlists
      {B::R2, LibraryCategory::LikedSongs, K{K::SavedTracks{0, 50}}},
      {B::L2, LibraryCategory::Playlists, K{K::Playlists{0, 50}}},    // back again: asked again
  };
  for (const auto& s : steps) {
    h.app.library.list.cursor = 2;
    h.press(s.key);
    EXPECT_EQ(h.app.library.category, s.becomes);
    EXPECT_TRUE(h.app.library.list.items.empty());  // emptied at the switch
    EXPECT_EQ(h.app.library.list.cursor, 0u);
    // The switch frame itself asks, once.
    EXPECT_EQ(h.take_lines(), std::vector<std::string>{request_line(h.app.pending_id, s.request)});
    h.reply(h.app.pending_id, page(2, "x"));
    h.frame();
    EXPECT_TRUE(h.take_lines().empty());
  }
  // L2 and R2 in one frame go back and forth: the category stays but its list is asked again.
  h.press(B::L2, B::R2);
  EXPECT_EQ(h.app.library.category, LibraryCategory::Playlists);
  EXPECT_EQ(h.take_lines().size(), 1u);
}

TEST(LibraryCategories, AnErrorLeavesTheListLoadingUntilTheCategoryChanges) {
  Harness h;
  on_library(h);
  h.reply(h.app.pending_id, Res::Error{"rate limited"});
  EXPECT_EQ(h.toast_text(), "rate limited");
  for (int i = 0; i < 10; ++i) h.frame();
  EXPECT_EQ(h.take_lines().size(), 1u);  // only the first request
  EXPECT_TRUE(h.app.library.list.loading);
  h.press(B::R2);
  EXPECT_EQ(h.take_lines(), std::vector<std::string>{request_line(h.app.pending_id, K{K::SavedTracks{0, 50}})});
}

TEST(LibraryLists, UpAndDownWrapAndDoNothingWhenEmpty) {
  Harness h;
  on_library(h);
  h.press(B::Down);
  h.press(B::Up);
  EXPECT_EQ(h.app.library.list.cursor, 0u);  // no items yet
  h.reply(h.app.pending_id, page(4, "p"));
  h.press(B::Up);
  EXPECT_EQ(h.app.library.list.cursor, 3u);  // first to last
  h.press(B::Down);
  EXPECT_EQ(h.app.library.list.cursor, 0u);  // last to first
  h.press(B::Down);
  h.press(B::Down);
  EXPECT_EQ(h.app.library.list.cursor, 2u);
}

TEST(LibraryLists, AOpensOrPlaysAndXUnlikesByCategory) {
  struct Case {
    LibraryCategory category;
    Button key;
    std::vector<std::string> commands;
    std::optional<DetailKind> detail;
    std::optional<K> browse;
    const char* toast;
  } cases[] = {
      {LibraryCategory::LikedSongs, B::A,
       {line_of(C{C::PlayTracks{{"l0", "l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8"}, 7}})}, std::nullopt,
       std::nullopt, ""},
      {LibraryCategory::Playlists, B::A, {}, DetailKind::Playlist, K{K::PlaylistTracks{"id-l7", 0, 50}}, ""},
      {LibraryCategory::Albums, B::A, {}, DetailKind::Album, K{K::AlbumTracks{"id-l7", 0, 50}}, ""},
      {LibraryCategory::LikedSongs, B::X, {}, std::nullopt, K{K::Unlike{"id-l7"}}, "Unliked"},
      {LibraryCategory::Playlists, B::X, {}, std::nullopt, std::nullopt, ""},
      {LibraryCategory::Albums, B::X, {}, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    Harness h;
    on_library(h);
    h.reply(h.app.pending_id, Res::Ok{});  // the Playlists request out of the way
    h.app.library.category = c.category;
    h.app.library.list = ItemList{};
    h.app.library.list.items = page(9, "l").items;
    h.app.library.list.loaded = true;
    h.app.library.list.cursor = 7;
    h.take_lines();
    h.press(c.key);
    const auto id = h.app.pending_id;
    auto lines = h.take_lines();
    if (c.browse) {
      ASSERT_EQ(lines.size(), 1u + c.commands.size());
      EXPECT_EQ(lines.back(), request_line(id, *c.browse));
      lines.pop_back();
    }
    EXPECT_EQ(lines, c.commands);
    EXPECT_EQ(h.app.tab, Tab::Library);
    EXPECT_EQ(h.app.library.detail.has_value(), c.detail.has_value());
    if (c.detail) {
      EXPECT_EQ(h.app.library.detail->kind, *c.detail);
      EXPECT_EQ(h.app.library.detail->name, "Name l7");
      EXPECT_FALSE(h.app.library.detail->opened_from_home);
    }
    if (!c.commands.empty()) {
      ASSERT_TRUE(h.app.now_playing.played_list);
      EXPECT_EQ(*h.app.now_playing.played_list, h.app.library.list.items);
    }
    if (*c.toast) {
      h.reply(id, Res::Ok{});
      EXPECT_EQ(h.toast_text(), c.toast);
      EXPECT_EQ(h.app.library.list.items.size(), 9u);  // the unliked song stays until reloaded
    }
  }
  // X on an empty Liked songs list and A on an empty list do nothing.
  Harness h;
  on_library(h);
  h.press(B::R2);
  h.reply(h.app.pending_id, page(0, ""));
  h.take_lines();
  h.press(B::X);
  h.press(B::A);
  EXPECT_TRUE(h.take_lines().empty());
}

TEST(LibraryDetails, PlayLikeAndBack) {
  struct Case {
    DetailKind kind;
    bool from_home;
    K request;
  } cases[] = {
      {DetailKind::Playlist, false, K{K::PlaylistTracks{"d", 0, 50}}},
      {DetailKind::Album, true, K{K::AlbumTracks{"d", 0, 50}}},
      {DetailKind::Artist, true, K{K::ArtistAlbums{"d", 30}}},
  };
  for (const auto& c : cases) {
    Harness h;
    on_library(h);
    h.reply(h.app.pending_id, page(3, "p"));
    h.app.library.list.cursor = 2;
    h.app.library.detail = Detail{"d", "Detail", {}, c.kind, c.from_home};
    h.take_lines();
    h.frame();
    EXPECT_EQ(h.take_lines(), std::vector<std::string>{request_line(h.app.pending_id, c.request)});
    EXPECT_TRUE(h.app.library.detail->list.loading);
    h.reply(h.app.pending_id, page(5, "t"));
    EXPECT_TRUE(h.app.library.detail->list.loaded);
    h.press(B::Up);  // wraps to the last
    EXPECT_EQ(h.app.library.detail->list.cursor, 4u);
    // L2 and R2 do nothing here.
    h.press(B::L2);
    EXPECT_EQ(h.app.library.category, LibraryCategory::Playlists);
    EXPECT_TRUE(h.app.library.detail);
    h.app.now_playing.played_list.reset();
    // A and X together: a playlist or album plays and likes; an artist plays the album only.
    h.press(B::A, B::X);
    const auto lines = h.take_lines();
    if (c.kind == DetailKind::Artist) {
      EXPECT_EQ(lines, std::vector<std::string>{line_of(C{C::PlayUri{"t4"}})});
      EXPECT_EQ(h.app.tab, Tab::NowPlaying);
      EXPECT_FALSE(h.app.now_playing.played_list);
      h.app.tab = Tab::Library;
    } else {
      EXPECT_EQ(lines, (std::vector<std::string>{line_of(C{C::PlayTracks{{"t0", "t1", "t2", "t3", "t4"}, 4}}),
                                                 request_line(h.app.pending_id, K{K::Like{"id-t4"}})}));
      EXPECT_EQ(h.app.tab, Tab::Library);
      ASSERT_TRUE(h.app.now_playing.played_list);
      h.reply(h.app.pending_id, Res::Ok{});
      EXPECT_EQ(h.toast_text(), "Liked");
      // A second like while the first is out is dropped without a word.
      h.press(B::X);
      h.app.toast.reset();
      h.press(B::X);
      EXPECT_EQ(h.take_lines().size(), 1u);
      EXPECT_EQ(h.toast_text(), "");
      h.reply(h.app.pending_id, Res::Error{"no"});
      EXPECT_EQ(h.toast_text(), "no");
    }
    h.press(B::B);
    EXPECT_FALSE(h.app.library.detail);
    EXPECT_EQ(h.app.tab, c.from_home ? Tab::Home : Tab::Library);
    // The list behind the detail is as it was.
    EXPECT_EQ(h.app.library.list.cursor, 2u);
    EXPECT_EQ(h.app.library.list.items.size(), 3u);
  }
}

TEST(LibraryLists, AFullCategoryShowsTheFirstFifty) {
  Harness h;
  on_library(h);
  auto p = page(50, "p");
  p.total = 120;
  h.reply(h.app.pending_id, p);
  EXPECT_EQ(h.app.library.list.items.size(), 50u);
  EXPECT_EQ(h.app.library.list.total, 120u);
  EXPECT_EQ(h.take_lines().size(), 1u);  // the first page
  for (int i = 0; i < 10; ++i) h.frame();
  EXPECT_TRUE(h.take_lines().empty());  // no second page
}

}  // namespace
}  // namespace quavermix::ui
