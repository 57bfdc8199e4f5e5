// The App's frame: connecting, the menu, the global keys and the tab changes, B on every screen.
#include <gtest/gtest.h>

#include "ui/app/tests/app_harness.hpp"

namespace quavermix::ui {
namespace {

using apptest::Harness;
using apptest::line_of;
using B = Button;
using C = ipc::Command;

TEST(AppConnect, FirstAttemptOnFirstFrameRetriesOneSecondAfterFailure) {
  Harness h;
  h.connector.outcomes = {nullptr, nullptr, h.wire};
  h.frame();
  EXPECT_EQ(h.connector.attempts, 1);
  h.frame();  // the failure is seen: the next attempt waits 1 s from here
  EXPECT_FALSE(h.app.connect_attempt);
  // The connector gives out its outcomes in order, so two failures come before the working wire.
  // The attempt runs in the first frame, and the failure is only seen in the second. After this
  // advance of 984 - 16 ms, the next frame is still short of the one-second wait, so there is no
  // second attempt. The frame after that crosses the wait.
  h.clock.advance(std::chrono::milliseconds(984 - 16));
  h.frame();
  EXPECT_EQ(h.connector.attempts, 1);
  h.frame();
  EXPECT_EQ(h.connector.attempts, 2);
  h.frame();
  h.clock.advance(std::chrono::seconds(1));
  h.frame();
  h.frame();
  EXPECT_EQ(h.connector.attempts, 3);
  EXPECT_TRUE(h.app.connected());
}

// Two snapshots arrive before a single frame, and only the later one is kept. Closing the wire
// drops both the state and the connection in the next frame.
TEST(AppConnect, NewestSnapshotWinsAndClosedChannelDropsState) {
  Harness h;
  h.connect();
  auto a = apptest::ready_state();
  auto b = a;
  a.volume = 10;
  b.volume = 20;
  h.wire->send_state(a);
  h.wire->send_state(b);
  h.frame();
  ASSERT_TRUE(h.app.state);
  EXPECT_EQ(h.app.state->volume, 20);
  h.wire->close();
  h.frame();
  EXPECT_FALSE(h.app.state);
  EXPECT_FALSE(h.app.connected());
}

// The index is the menu entry reached by pressing Down from the first entry. Entries 0 and 1 both
// quit, but only entry 1 writes Quit. Entry 2 goes to Settings. Entry 3 closes the menu and
// changes nothing.
TEST(AppMenu, OpensEverywhereAndRunsItsEntries) {
  struct Case {
    bool connected;
    std::size_t index;
    bool quit;
    Tab tab;
    std::vector<std::string> lines;
  } cases[] = {
      {true, 0, true, Tab::Home, {}},
      {true, 1, true, Tab::Home, {line_of(C{C::Quit{}})}},
      {false, 1, true, Tab::Home, {}},  // no connection: the quit command is dropped, the UI still exits
      {true, 2, false, Tab::Settings, {}},
      {true, 3, false, Tab::Home, {}},
  };
  for (const auto& c : cases) {
    Harness h;
    if (c.connected) {
      h.connect();
    } else {
      // With no outcomes the connector never connects, so nothing can be written.
      h.connector.outcomes.clear();
    }
    h.press(B::Menu);
    ASSERT_TRUE(h.app.menu.open);
    // Opening the menu selects the first entry, as the reopened menu shows further down this file.
    for (std::size_t i = 0; i < c.index; ++i) h.press(B::Down);
    EXPECT_EQ(h.app.menu.entry, static_cast<MenuEntry>(c.index));
    h.take_lines();
    h.press(B::A);
    EXPECT_FALSE(h.app.menu.open);
    EXPECT_EQ(h.app.quit, c.quit) << c.index;
    EXPECT_EQ(h.app.tab, c.tab) << c.index;
    EXPECT_EQ(h.take_lines(), c.lines) << c.index;
  }
}

TEST(AppMenu, OneActionPerFrameAndNothingElse) {
  Harness h;
  h.connect();
  h.press(B::Menu);
  h.press(B::Up, B::B);  // only Up
  EXPECT_TRUE(h.app.menu.open);
  // Up from the first entry wraps round to the last one, Back.
  EXPECT_EQ(h.app.menu.entry, MenuEntry::Back);
  h.press(B::Up);
  EXPECT_EQ(h.app.menu.entry, MenuEntry::Settings);
  h.take_lines();
  h.press(B::Start, B::R1);  // global keys do nothing under the menu
  EXPECT_TRUE(h.take_lines().empty());
  EXPECT_EQ(h.app.tab, Tab::Home);
  // Menu closes the menu again. Reopening it selects the first entry, not the Settings entry that
  // was left selected.
  h.press(B::Menu);
  EXPECT_FALSE(h.app.menu.open);
  h.press(B::Menu, B::R1);  // the opening frame does nothing else either
  EXPECT_TRUE(h.app.menu.open);
  EXPECT_EQ(h.app.menu.entry, MenuEntry::ExitKeepPlaying);
  EXPECT_EQ(h.app.tab, Tab::Home);
}

// Without a state, or in the WaitingForLogin phase, the player is not ready. R1 and Start then
// change nothing and write nothing, and B sets quit.
TEST(AppNavigation, BQuitsBeforeThePlayerIsReady) {
  for (bool with_state : {false, true}) {
    Harness h;
    if (with_state) {
      auto s = apptest::ready_state();
      s.phase = ipc::Phase::WaitingForLogin;
      h.connect(s);
    }
    h.press(B::R1, B::Start);
    EXPECT_EQ(h.app.tab, Tab::Home);
    EXPECT_TRUE(h.take_lines().empty());
    EXPECT_FALSE(h.app.quit);
    h.press(B::B);
    EXPECT_TRUE(h.app.quit);
  }
}

// A single frame carries the key mask, so combined keys are tested as they arrive together. Select
// goes straight to Now playing even with R1 held. L1 and R1 together from Search end on Library. B
// leads to Now playing from every tab, and from Now playing it leads to Library.
TEST(AppNavigation, GlobalKeysAndTabOrder) {
  struct Case {
    Tab from;
    std::uint32_t keys;
    Tab to;
  } cases[] = {
      {Tab::Home, button_bit(B::L1), Tab::Settings},
      {Tab::Settings, button_bit(B::R1), Tab::Home},
      {Tab::Library, button_bit(B::L1), Tab::Home},
      {Tab::Search, button_bit(B::R1), Tab::NowPlaying},
      {Tab::Search, button_bit(B::L1) | button_bit(B::R1), Tab::Library},
      {Tab::Home, button_bit(B::Select) | button_bit(B::R1), Tab::NowPlaying},
      {Tab::Settings, button_bit(B::Select), Tab::NowPlaying},
      // B on each screen
      {Tab::Home, button_bit(B::B), Tab::NowPlaying},
      {Tab::Library, button_bit(B::B), Tab::NowPlaying},
      {Tab::Search, button_bit(B::B), Tab::NowPlaying},
      {Tab::NowPlaying, button_bit(B::B), Tab::Library},
      {Tab::Settings, button_bit(B::B), Tab::NowPlaying},
  };
  for (const auto& c : cases) {
    Harness h;
    h.connect();
    h.app.tab = c.from;
    h.frame(c.keys);
    EXPECT_EQ(h.app.tab, c.to) << int(c.from) << " keys " << c.keys;
  }
}

TEST(AppNavigation, StartAndVolumeKeysOnEveryReadyScreen) {
  // Every tab from 0 up to kTabCount is tried. Start and the two volume keys in one frame write
  // their three commands in this fixed order.
  for (unsigned t = 0; t < kTabCount; ++t) {
    Harness h;
    h.connect();
    h.app.tab = static_cast<Tab>(t);
    h.take_lines();
    h.press(B::Start, B::VolUp, B::VolDown);
    EXPECT_EQ(h.take_commands(), (std::vector<std::string>{line_of(C{C::PlayPause{}}), line_of(C{C::VolumeUp{}}),
                                                        line_of(C{C::VolumeDown{}})}))
        << t;
  }
}

TEST(AppNavigation, LibraryDetailBackGoesWhereItCameFrom) {
  for (bool from_home : {false, true}) {
    Harness h;
    h.connect();
    h.app.tab = Tab::Library;
    // The last field, opened_from_home, decides which tab B returns to.
    h.app.library.detail = Detail{"a1", "Album", {}, DetailKind::Album, from_home};
    h.press(B::B);
    EXPECT_FALSE(h.app.library.detail);
    EXPECT_EQ(h.app.tab, from_home ? Tab::Home : Tab::Library);
  }
}

// Losing the connection clears readiness, but the tab and the typed query survive until the
// reconnect.
TEST(AppNavigation, StateSurvivesReconnectOnSameTab) {
  Harness h;
  h.connect();
  h.app.tab = Tab::Search;
  h.app.search.query = "abc";
  h.wire->close();
  h.frame();
  EXPECT_FALSE(h.app.ready());
  h.reconnect();
  EXPECT_TRUE(h.app.ready());
  EXPECT_EQ(h.app.tab, Tab::Search);
  EXPECT_EQ(h.app.search.query, "abc");
}

TEST(AppToast, ShownForTwoSecondsExactly) {
  Harness h;
  h.connect();
  h.app.show_toast("hello");
  // At exactly 2000 ms the toast still shows. One more millisecond removes it.
  h.clock.advance(std::chrono::milliseconds(2000));
  h.app.update(0, 0);
  EXPECT_EQ(h.toast_text(), "hello");
  h.clock.advance(std::chrono::milliseconds(1));
  h.app.update(0, 0);
  EXPECT_FALSE(h.app.toast);
}

TEST(AppStatus, PolledOnFirstFrameThenEveryFiveSeconds) {
  Harness h;
  // The first frame polls at once. With no wireless file, Wi-Fi stays Hidden.
  h.clock.local.tm_hour = 7;
  h.clock.local.tm_min = 7;
  h.frame();
  EXPECT_EQ(h.app.status.clock, "07:07");
  EXPECT_EQ(h.app.status.wifi, WifiState::Hidden);
  apptest::write_file(h.dir, "wireless", "h1\nh2\nwlan0: 1\n");
  h.clock.local.tm_min = 8;
  // At 4900 ms the clock text keeps its old minute. The poll at 5000 ms reads the new minute, and
  // it reads the written file's wlan0 entry as Connected.
  h.clock.advance(std::chrono::milliseconds(4900));
  h.frame();
  EXPECT_EQ(h.app.status.clock, "07:07");
  h.clock.advance(std::chrono::milliseconds(100));
  h.frame();
  EXPECT_EQ(h.app.status.clock, "07:08");
  EXPECT_EQ(h.app.status.wifi, WifiState::Connected);
}

}  // namespace
}  // namespace quavermix::ui
