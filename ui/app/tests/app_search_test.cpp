// The Search tab: moving on the keyboard, typing, the list focus, submitting and the history.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ui/app/search/keyboard.hpp"
#include "ui/app/tests/app_harness.hpp"

namespace quavermix::ui {
namespace {

using apptest::browse_item;
using apptest::Harness;
using apptest::line_of;
using B = Button;
using C = ipc::Command;
using Lines = std::vector<std::string>;

std::string search_line(std::uint64_t id, const std::string& q) {
  return line_of(C{ipc::BrowseRequest{id, {ipc::BrowseKind::Search{q, {"track"}, 10}}}});
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Search : ::testing::Test {
  Harness h{{"old one", "old two"}};
  std::filesystem::path history_file() const { return h.dir.path() / "cache" / "search_history.txt"; }
  void SetUp() override {
    h.connect();
    h.answer_home();
    h.app.tab = Tab::Search;
    h.take_lines();
  }
  void move_to(std::size_t row, std::size_t col) {
    while (h.app.search.keyboard_row > row) h.press(B::Up);
    while (h.app.search.keyboard_row < row) h.press(B::Down);
    while (h.app.search.keyboard_col > col) h.press(B::Left);
    while (h.app.search.keyboard_col < col) h.press(B::Right);
  }
  // Types the letters by walking the keyboard to each key and pressing A.
  void type(const std::string& letters) {
    for (char c : letters) {
      for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t k = 0; k < keyboard_row_len(r); ++k) {
          if (keyboard_key_at(r, k).letter == c) {
            move_to(r, k);
            h.press(B::A);
          }
        }
      }
    }
  }
};

// Three result rows fit above the mini player; the update keeps the selected one in view, so
// drawing only reads the scroll.
TEST_F(Search, ResultScrollFollowsTheCursorWithoutDrawing) {
  h.app.search.query = "x";
  for (const char* uri : {"a", "b", "c", "d", "e"}) h.app.search.results.items.push_back(browse_item(uri));
  h.app.search.focus = SearchFocus::List;
  struct Step {
    Button key;
    std::size_t cursor, scroll;
  } steps[] = {{B::Down, 1, 0}, {B::Down, 2, 0}, {B::Down, 3, 1}, {B::Down, 4, 2},
               {B::Up, 3, 2},   {B::Up, 2, 2},   {B::Up, 1, 1},   {B::Down, 2, 1}};
  for (const auto& s : steps) {
    h.press(s.key);
    EXPECT_EQ(h.app.search.results.cursor, s.cursor);
    EXPECT_EQ(h.app.search.results.scroll, s.scroll) << "cursor " << s.cursor;
  }
  // With the history shown in their place the results keep their scroll.
  h.app.search.query.clear();
  h.app.search.results.cursor = 0;
  h.frame();
  EXPECT_EQ(h.app.search.results.scroll, 1u);
}

TEST_F(Search, KeyboardMovesAndCutsTheColumn) {
  struct Case {
    std::size_t row, col;
    B key;
    std::size_t want_row, want_col;
  } cases[] = {
      {3, 3, B::Up, 2, 3}, {1, 8, B::Up, 0, 8}, {0, 9, B::Down, 1, 8}, {2, 6, B::Down, 3, 3},
      {0, 0, B::Up, 0, 0}, {0, 0, B::Left, 0, 0}, {0, 9, B::Right, 0, 9}, {3, 3, B::Right, 3, 3},
  };
  for (const auto& c : cases) {
    h.app.search.keyboard_row = c.row;
    h.app.search.keyboard_col = c.col;
    h.press(c.key);
    EXPECT_EQ(h.app.search.keyboard_row, c.want_row) << c.row << "," << c.col;
    EXPECT_EQ(h.app.search.keyboard_col, c.want_col) << c.row << "," << c.col;
  }
}

TEST_F(Search, LeftRepeatsWhileHeld) {
  h.app.search.keyboard_col = 9;
  h.frame(button_bit(B::Left));  // press: 8
  for (int i = 0; i < 24; ++i) h.frame(button_bit(B::Left));  // up to 384 ms: no repeat
  EXPECT_EQ(h.app.search.keyboard_col, 8u);
  h.frame(button_bit(B::Left));  // 400 ms: first repeat
  EXPECT_EQ(h.app.search.keyboard_col, 7u);
}

TEST_F(Search, TypingSpaceDeleteLanguageAndX) {
  type("vieejt");
  EXPECT_EQ(h.app.search.query, "việt");
  move_to(3, 0);
  h.press(B::A);  // space
  move_to(3, 2);
  h.press(B::A);  // Telex off
  EXPECT_FALSE(h.app.search.telex);
  type("aa");
  EXPECT_EQ(h.app.search.query, "việt aa");
  move_to(3, 1);
  h.press(B::A);  // delete
  h.press(B::X);
  EXPECT_EQ(h.app.search.query, "việt ");
  h.press(B::X);
  EXPECT_EQ(h.app.search.query, "việt");
  h.press(B::X);
  EXPECT_EQ(h.app.search.query, "việ");  // one composed letter at a time
  h.app.search.query.clear();
  h.press(B::X);
  EXPECT_EQ(h.app.search.query, "");
  // A that types and X in the same frame both act.
  move_to(0, 0);
  h.press(B::A, B::X);
  EXPECT_EQ(h.app.search.query, "");
}

TEST_F(Search, SubmitSendsTrimmedQueryAndSavesHistory) {
  h.app.search.query = "  sơn tùng\xe3\x80\x80";
  move_to(3, 3);
  const auto id = h.app.next_request_id;
  h.press(B::A);
  EXPECT_EQ(h.take_lines(), Lines{search_line(id, "sơn tùng")});
  EXPECT_EQ(h.app.search.query, "  sơn tùng\xe3\x80\x80");  // kept as typed
  EXPECT_TRUE(h.app.search.results.loading);
  EXPECT_EQ(h.app.search.history, (Lines{"sơn tùng", "old one", "old two"}));
  EXPECT_EQ(slurp(history_file()), "sơn tùng\nold one\nold two");

  // Busy slot: nothing sent, history untouched.
  h.app.search.query = "next";
  h.press(B::A);
  EXPECT_TRUE(h.take_lines().empty());
  EXPECT_EQ(h.app.search.history.size(), 3u);

  // The reply fills the results from the tracks only.
  ipc::BrowseSearchResults found;
  found.tracks = {browse_item("t1"), browse_item("t2")};
  found.albums = {browse_item("al")};
  h.reply(id, found);
  EXPECT_EQ(h.app.search.results.items, found.tracks);
  EXPECT_TRUE(h.app.search.results.loaded);
  EXPECT_FALSE(h.app.search.results.loading);

  // Resubmitting an old query moves it to the front.
  h.app.search.query = "old two";
  h.press(B::A);
  EXPECT_EQ(h.app.search.history, (Lines{"old two", "sơn tùng", "old one"}));
}

TEST_F(Search, BlankQuerySubmitsNothing) {
  h.app.search.query = " \t ";
  move_to(3, 3);
  h.press(B::A);
  EXPECT_TRUE(h.take_lines().empty());
  EXPECT_FALSE(h.app.search.results.loading);
  EXPECT_FALSE(std::filesystem::exists(history_file()));
}

TEST_F(Search, ErrorReplyToastsAndKeepsLoading) {
  h.app.search.query = "x";
  move_to(3, 3);
  h.press(B::A);
  h.reply(h.app.pending_id, ipc::BrowseResult::Error{"Lỗi mạng"});
  EXPECT_EQ(h.toast_text(), "Lỗi mạng");
  EXPECT_TRUE(h.app.search.results.loading);
  EXPECT_FALSE(h.app.pending);
}

TEST_F(Search, HistoryListFocusAndPick) {
  move_to(3, 0);
  h.press(B::Down);  // empty query and a history: the list takes the focus
  ASSERT_EQ(h.app.search.focus, SearchFocus::List);
  h.press(B::Down);
  EXPECT_EQ(h.app.search.history_cursor, 1u);
  h.press(B::Down);  // wraps
  EXPECT_EQ(h.app.search.history_cursor, 0u);
  h.press(B::X);  // does nothing on the list
  h.press(B::Down);
  const auto id = h.app.next_request_id;
  h.press(B::A);
  EXPECT_EQ(h.app.search.query, "old two");
  EXPECT_EQ(h.take_lines(), Lines{search_line(id, "old two")});
  h.press(B::B);
  EXPECT_EQ(h.app.search.focus, SearchFocus::Keyboard);
  EXPECT_EQ(h.app.tab, Tab::Search);
}

TEST_F(Search, ResultListPlaysAndUpLeavesAtTheTop) {
  h.app.search.query = "q";
  h.app.search.results.items = {browse_item("t1"), browse_item("t2"), browse_item("t3")};
  h.app.search.keyboard_row = 3;
  h.press(B::Down);
  ASSERT_EQ(h.app.search.focus, SearchFocus::List);
  h.press(B::Down);
  h.press(B::Down);
  h.press(B::Down);  // from the last to the first
  EXPECT_EQ(h.app.search.results.cursor, 0u);
  h.press(B::Down);
  h.press(B::A);
  EXPECT_EQ(h.take_lines(), Lines{line_of(C{C::PlayTracks{{"t1", "t2", "t3"}, 1}})});
  EXPECT_EQ(h.app.now_playing.played_list->size(), 3u);
  EXPECT_EQ(h.app.tab, Tab::Search);
  h.press(B::Up);
  EXPECT_EQ(h.app.search.focus, SearchFocus::List);
  h.press(B::Up);
  EXPECT_EQ(h.app.search.focus, SearchFocus::Keyboard);
}

// Up at the top hands the focus back, and the A or B of the same frame still acts as the list's.
TEST_F(Search, AOrBWithTheUpThatLeavesTheListStillAct) {
  h.app.search.keyboard_row = 3;
  h.press(B::Down);  // into the history
  ASSERT_EQ(h.app.search.focus, SearchFocus::List);
  auto id = h.app.next_request_id;
  h.press(B::Up, B::A);
  EXPECT_EQ(h.app.search.focus, SearchFocus::Keyboard);
  EXPECT_EQ(h.take_lines(), Lines{search_line(id, "old one")});
  h.reply(h.app.pending_id, ipc::BrowseResult::Search{{browse_item("t1"), browse_item("t2")}, {}, {}, {}});

  h.press(B::Down);  // into the results
  ASSERT_EQ(h.app.search.focus, SearchFocus::List);
  h.press(B::Up, B::A);
  EXPECT_EQ(h.app.search.focus, SearchFocus::Keyboard);
  EXPECT_EQ(h.take_lines(), Lines{line_of(C{C::PlayTracks{{"t1", "t2"}, 0}})});

  h.press(B::Down);
  h.press(B::Up, B::B);  // the list's B: the focus stays on the keyboard, the tab on Search
  EXPECT_EQ(h.app.search.focus, SearchFocus::Keyboard);
  EXPECT_EQ(h.app.tab, Tab::Search);
  EXPECT_TRUE(h.take_lines().empty());
}

TEST_F(Search, DownOnLastRowWithoutResultsStays) {
  h.app.search.query = "abc";
  h.app.search.keyboard_row = 3;
  h.press(B::Down);
  EXPECT_EQ(h.app.search.focus, SearchFocus::Keyboard);
  EXPECT_EQ(h.app.search.keyboard_row, 3u);
}

TEST(SearchHistoryFile, UnwritableLocationKeepsMemoryHistory) {
  Harness h;
  h.connect();
  h.answer_home();
  h.app.tab = Tab::Search;
  // A plain file where the folder should be: the save fails silently.
  apptest::write_file(h.dir, "cache", "not a folder");
  h.app.search.query = "x";
  h.app.search.keyboard_row = 3;
  h.app.search.keyboard_col = 3;
  h.press(B::A);
  EXPECT_EQ(h.app.search.history, Lines{"x"});
}

}  // namespace
}  // namespace quavermix::ui
