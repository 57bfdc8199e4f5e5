// The Now playing keys, the queue view and the Settings list as the App runs them.
#include <gtest/gtest.h>

#include "ui/app/tests/app_harness.hpp"

namespace quavermix::ui {
namespace {

using apptest::browse_item;
using apptest::Harness;
using apptest::line_of;
using B = Button;
using C = ipc::Command;
using R = ipc::RepeatMode;
using Lines = std::vector<std::string>;

// Builds the exact line expected for a browse request with this id and kind.
std::string browse_line(std::uint64_t id, ipc::BrowseKind kind) {
  return line_of(C{ipc::BrowseRequest{id, std::move(kind)}});
}

// Connected and on Now playing with spotify:track:abc playing. The lines written while connecting
// are discarded, so each test sees only its own output.
struct NowPlaying : ::testing::Test {
  Harness h;
  void SetUp() override {
    auto s = apptest::ready_state();
    s.track = apptest::track("spotify:track:abc");
    h.connect(s);
    h.app.tab = Tab::NowPlaying;
    h.take_lines();
  }
};

TEST_F(NowPlaying, KeysSendTheirCommands) {
  struct Case {
    std::vector<B> keys;
    Lines lines;
  } cases[] = {
      {{B::Left}, {line_of(C{C::Prev{}})}},
      {{B::Right}, {line_of(C{C::Next{}})}},
      {{B::L2}, {line_of(C{C::SeekBy{-10000}})}},
      {{B::R2}, {line_of(C{C::SeekBy{10000}})}},
      {{B::Left, B::Right, B::R2}, {line_of(C{C::Prev{}}), line_of(C{C::Next{}}), line_of(C{C::SeekBy{10000}})}},
  };
  for (const auto& c : cases) {
    std::uint32_t mask = 0;
    for (auto k : c.keys) mask |= button_bit(k);
    // Each case is one frame with all its keys held. The following frame with no keys leaves every
    // key up before the next case. Several keys write in the order Left, Right, R2, and the seeks
    // are 10000 ms each way.
    h.frame(mask);
    h.frame(0);
    EXPECT_EQ(h.take_lines(), c.lines);
  }
}

// The id sent is the text after the last colon, so "spotify:episode:e1" gives "e1". A uri without
// a colon is sent whole, and "a:b:" gives an empty id.
TEST_F(NowPlaying, LikeSendsTheTrackIdOfTheUri) {
  struct Case {
    const char* uri;
    const char* id;
  } cases[] = {{"spotify:track:abc", "abc"}, {"plainuri", "plainuri"}, {"spotify:episode:e1", "e1"}, {"a:b:", ""}};
  for (const auto& c : cases) {
    auto s = *h.app.state;
    s.track->uri = c.uri;
    h.deliver(s);
    // The like from the previous case is still unanswered. A like while one is out is dropped, so
    // the slot is cleared here first.
    h.app.pending.reset();
    const auto id = h.app.next_request_id;
    h.press(B::A);
    EXPECT_EQ(h.take_lines(), Lines{browse_line(id, {ipc::BrowseKind::Like{c.id}})}) << c.uri;
  }
  // A second like while the first is unanswered is dropped without a message.
  h.press(B::A);
  EXPECT_TRUE(h.take_lines().empty());
  EXPECT_FALSE(h.app.toast);
  h.reply(h.app.pending_id, ipc::BrowseResult::Ok{});
  EXPECT_EQ(h.toast_text(), "Liked");
}

// Y moves from the delivered state to the next play order. Off goes to shuffle. Shuffle goes to
// repeat all and turns shuffle off in the same frame. Repeat all goes to repeat one. Repeat one
// writes both shuffle off and repeat off. The toast names the new order.
TEST_F(NowPlaying, PlayOrderCycleFollowsTheState) {
  struct Case {
    bool shuffle;
    R repeat;
    Lines lines;
    const char* toast;
  } cases[] = {
      {false, R::Off, {line_of(C{C::SetShuffle{true}})}, "Shuffle"},
      {true, R::Off, {line_of(C{C::SetShuffle{false}}), line_of(C{C::SetRepeat{R::Context}})}, "Repeat all"},
      {true, R::Context, {line_of(C{C::SetRepeat{R::Track}})}, "Repeat one"},
      {false, R::Track, {line_of(C{C::SetShuffle{false}}), line_of(C{C::SetRepeat{R::Off}})}, "Shuffle and repeat off"},
  };
  for (const auto& c : cases) {
    auto s = *h.app.state;
    s.shuffle = c.shuffle;
    s.repeat = c.repeat;
    h.deliver(s);
    h.press(B::Y);
    EXPECT_EQ(h.take_lines(), c.lines);
    EXPECT_EQ(h.toast_text(), c.toast);
  }
}

// A failed write shows no toast and drops the connection.
TEST_F(NowPlaying, NoSuccessToastWhenTheWriteFails) {
  h.wire->break_writes();
  auto s = *h.app.state;
  s.shuffle = true;
  h.deliver(s);
  h.press(B::Y);
  EXPECT_FALSE(h.app.toast);
  EXPECT_FALSE(h.app.connected());
}

TEST_F(NowPlaying, AWriteFailureEarlierInTheFrameDropsTheStateSafely) {
  // START fails and drops the state; Y, A and X of the same frame must not read it.
  h.wire->break_writes();
  h.press(B::Start, B::Y, B::A, B::Left);
  EXPECT_FALSE(h.app.state);
  EXPECT_FALSE(h.app.toast);
  // Nothing is pending, because A's like was never sent.
  EXPECT_FALSE(h.app.pending);
  // Within the Now playing keys themselves: Left fails, then Y and A find no state.
  Harness g;
  auto s = apptest::ready_state();
  s.track = apptest::track("spotify:track:x");
  g.connect(s);
  g.app.tab = Tab::NowPlaying;
  g.wire->break_writes();
  g.press(B::Left, B::Y, B::A);
  EXPECT_FALSE(g.app.state);
  EXPECT_FALSE(g.app.toast);
}

// Four daemon queue entries give five rows, since the current track comes first.
TEST_F(NowPlaying, QueueFromTheDaemonJumpsWithNexts) {
  auto s = *h.app.state;
  s.queue = {{"u1", "T1", "A1"}, {"u2", "T2", "A2"}, {"u3", "T3", "A3"}, {"u4", "T4", "A4"}};
  h.deliver(s);
  h.press(B::X);
  ASSERT_TRUE(h.app.now_playing.queue_open);
  EXPECT_EQ(h.app.now_playing.queue_view(h.app.state).rows.size(), 5u);
  h.press(B::Up);  // wraps to the last row
  EXPECT_EQ(h.app.now_playing.queue_cursor, 4u);
  h.press(B::Down);
  EXPECT_EQ(h.app.now_playing.queue_cursor, 0u);
  h.press(B::A);  // the current track: nothing, the view stays
  EXPECT_TRUE(h.app.now_playing.queue_open);
  for (int i = 0; i < 3; ++i) h.press(B::Down);
  h.take_lines();
  // Row 3 is reached by writing Next three times. The view then closes and its cursor returns to
  // 0.
  h.press(B::A);
  EXPECT_EQ(h.take_lines(), (Lines(3, line_of(C{C::Next{}}))));
  EXPECT_FALSE(h.app.now_playing.queue_open);
  EXPECT_EQ(h.app.now_playing.queue_cursor, 0u);
}

TEST_F(NowPlaying, QueueFromThePlayedListJumpsWithPlayTracks) {
  // The view starts at the first "spotify:track:abc", at index 1, so the five items give four
  // rows.
  h.app.now_playing.played_list = std::vector{browse_item("a"), browse_item("spotify:track:abc"), browse_item("c"),
                                  browse_item("spotify:track:abc"), browse_item("c")};
  h.press(B::X);
  const auto view = h.app.now_playing.queue_view(h.app.state);
  ASSERT_EQ(view.rows.size(), 4u);  // from the first occurrence of the current track
  EXPECT_FALSE(view.from_daemon_queue);
  h.press(B::Down);
  h.press(B::Down);
  h.press(B::Down);  // row 3 is "c": the first "c" of the list is at 2
  h.press(B::A);
  // The whole played list is sent, with the index of that item in the full list, and the list
  // keeps its five items.
  EXPECT_EQ(h.take_lines(),
            Lines{line_of(C{C::PlayTracks{{"a", "spotify:track:abc", "c", "spotify:track:abc", "c"}, 2}})});
  EXPECT_EQ(h.app.now_playing.played_list->size(), 5u);
}

// In an empty view Up and Down keep the cursor at 0, A writes nothing, and the view stays open. B
// closes the view but leaves the tab on Now playing.
TEST_F(NowPlaying, EmptyQueueViewKeysAreSafe) {
  h.press(B::X);
  EXPECT_TRUE(h.app.now_playing.queue_view(h.app.state).rows.empty());
  h.press(B::Up);
  h.press(B::Down);
  EXPECT_EQ(h.app.now_playing.queue_cursor, 0u);
  h.press(B::A);
  EXPECT_TRUE(h.take_lines().empty());
  EXPECT_TRUE(h.app.now_playing.queue_open);
  h.press(B::Left);  // the Now playing keys are off while the view is open
  EXPECT_TRUE(h.take_lines().empty());
  h.press(B::B);
  EXPECT_FALSE(h.app.now_playing.queue_open);
  EXPECT_EQ(h.app.tab, Tab::NowPlaying);
  // The view comes back on a later visit.
  h.press(B::X);
  h.app.tab = Tab::Home;
  h.press(B::Select);
  EXPECT_TRUE(h.app.now_playing.queue_open);
}

struct Settings : ::testing::Test {
  Harness h;
  void SetUp() override {
    auto s = apptest::ready_state();
    // Two outputs give 13 settings items. Without them the list has 11, so each output takes one
    // item.
    s.available_outputs = {{"spk", "Speaker"}, {"usb", "USB DAC"}};
    h.connect(s);
    h.app.tab = Tab::Settings;
    h.take_lines();
  }
  // Down wraps round, so the loop ends for any index below the item count.
  void select(std::size_t index) {
    while (h.app.settings.cursor != index) h.press(B::Down);
  }
};

// Index 0 sends an output change with no device, and index 2 picks the second output, "usb". Index
// 5 sets VeryHigh, index 6 turns the sleep timer off, and index 8 sets it to 30. Each of these
// shows "Applied".
TEST_F(Settings, ApplyEachItem) {
  struct Case {
    std::size_t index;
    Lines lines;
    const char* toast;
  } cases[] = {
      {0, {line_of(C{C::SetOutputDevice{}})}, "Applied"},
      {2, {line_of(C{C::SetOutputDevice{"usb"}})}, "Applied"},
      {5, {line_of(C{C::SetQuality{ipc::Quality::VeryHigh}})}, "Applied"},
      {6, {line_of(C{C::SetSleepTimer{}})}, "Applied"},
      {8, {line_of(C{C::SetSleepTimer{30}})}, "Applied"},
  };
  for (const auto& c : cases) {
    select(c.index);
    h.app.toast.reset();
    h.press(B::A);
    EXPECT_EQ(h.take_lines(), c.lines) << c.index;
    EXPECT_EQ(h.toast_text(), c.toast) << c.index;
  }
}

TEST_F(Settings, LanguageSwitchesAtOnceWithoutCommand) {
  h.press(B::Up);  // 13 items: Up from the first selects the last, Language En
  EXPECT_EQ(h.app.settings.cursor, 12u);
  h.press(B::Up);
  // Lang is forced to En, so applying item 11 must switch it to Vi.
  h.app.lang = Lang::En;
  h.press(B::A);  // Language Vi
  EXPECT_EQ(h.app.lang, Lang::Vi);
  EXPECT_TRUE(h.take_lines().empty());
  EXPECT_FALSE(h.app.toast);
  h.press(B::Down);
  h.press(B::A, B::B);  // B also acts in the frame that applied an item
  EXPECT_EQ(h.app.lang, Lang::En);
  EXPECT_EQ(h.app.tab, Tab::NowPlaying);
}

TEST_F(Settings, CursorPastAShrunkListAppliesNothingUntilMoved) {
  // The cursor sits on item 12. Clearing the outputs leaves 11 items, so A finds no item to apply,
  // and Down wraps from (12 + 1) mod 11.
  select(12);
  auto s = *h.app.state;
  s.available_outputs.clear();  // 11 items now
  h.deliver(s);
  h.press(B::A);
  EXPECT_TRUE(h.take_lines().empty());
  EXPECT_EQ(h.app.settings.cursor, 12u);
  h.press(B::Down);  // (12 + 1) mod 11
  EXPECT_EQ(h.app.settings.cursor, 2u);
}

TEST_F(Settings, NoAppliedToastWithoutConnection) {
  // A failed write shows no "Applied" toast and drops the connection.
  h.wire->break_writes();
  h.press(B::A);
  EXPECT_FALSE(h.app.toast);
  EXPECT_FALSE(h.app.connected());
}

}  // namespace
}  // namespace quavermix::ui
