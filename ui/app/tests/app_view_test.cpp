// Frames drawn from the App, checked at fixed pixels of the 1280 × 720 layout.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "ui/app/app_view.hpp"
#include "ui/app/chrome.hpp"
#include "ui/app/painter.hpp"
#include "ui/app/settings/settings_view.hpp"
#include "ui/app/tests/app_harness.hpp"
#include "ui/app/tests/view_fixture.hpp"

namespace quavermix::ui {
namespace {

using apptest::browse_item;
using apptest::Harness;
using apptest::View;
using B = Button;

TEST_F(View, StartupScreenHasHeaderAndFooter) {
  h.connector.outcomes.clear();
  h.frame();
  render();
  EXPECT_EQ(at(5, 5), theme.background);
  EXPECT_EQ(at(640, 55), theme.separator);
  EXPECT_EQ(at(2, 700), theme.footer);
  // The round "B" chip of the start-up footer: its border at the left end.
  EXPECT_EQ(at(24 + 11, 700 - 10), theme.text_muted);
}

// Each case gives a battery percentage, a charging flag and the filled width in pixels that is
// expected: 100 % fills 18, 3 % still fills 1, and 50 % fills 9. The level starts at x = 1227 - f,
// where f is the width of the percentage text. For "50%" the fill covers 1227 - f to 1227 - f + 8,
// and x = 1227 - f + 9 is background again. While charging, the level is drawn in the accent
// colour instead of the secondary text colour.
TEST_F(View, BatteryLevelWidthAndWifiBars) {
  struct Case {
    std::uint8_t percent;
    bool charging;
    int level;
  } cases[] = {{100, false, 18}, {3, false, 1}, {50, true, 9}};
  for (const auto& c : cases) {
    ready();
    h.app.status.battery_present = true;
    h.app.status.battery_percent = c.percent;
    h.app.status.charging = c.charging;
    h.app.status.wifi = WifiState::NotConnected;
    render();
    const int f = width(std::to_string(c.percent) + "%", 15, kRegular);
    const auto level = c.charging ? theme.accent : theme.text_secondary;
    EXPECT_EQ(at(1227 - f, 28), level) << int(c.percent);
    EXPECT_EQ(at(1227 - f + c.level - 1, 28), level) << int(c.percent);
    EXPECT_EQ(at(1227 - f + c.level, 28), theme.background) << int(c.percent);
    // Dim Wi-Fi bars end left of the battery: r = 1212 - f, the first bar at r - 18.
    EXPECT_EQ(at(1212 - f - 18, 34), theme.inactive);
    EXPECT_EQ(at(1212 - f - 18 + 12, 24), theme.inactive);  // the tallest bar
  }
}

// The same clock is drawn twice, first with Wi-Fi hidden and then with it connected. hidden_ink
// scans the clock's box that ends at x = 1256 in the hidden frame and must find ink. shown_ink
// scans x 1224..1235 and y 18..25 of the connected frame, the spot where only the tops of the
// taller bars could reach, and must find none.
TEST_F(View, HiddenWifiMovesTheClockRight) {
  ready();
  h.app.status.clock = "07:07";
  h.app.status.wifi = WifiState::Hidden;
  render();
  // The first frame is copied out here, because the next render() draws into the same surface.
  const Surface hidden = surface;
  h.app.status.wifi = WifiState::Connected;
  render();
  EXPECT_EQ(at(1256 - 18, 34), theme.text_secondary);  // first bar
  // The clock ends at 1256 when nothing is right of it, at 1224 with the bars.
  const int w = width("07:07", 15, kRegular);
  bool hidden_ink = false, shown_ink = false;
  for (int x = 1256 - w; x < 1256; ++x) {
    for (int y = 18; y < 38; ++y) {
      hidden_ink = hidden_ink || hidden.at(x, y) != theme.background;
    }
  }
  for (int x = 1224; x < 1256 - 20; ++x) {
    for (int y = 18; y < 26; ++y) shown_ink = shown_ink || at(x, y) != theme.background;
  }
  EXPECT_TRUE(hidden_ink);
  EXPECT_FALSE(shown_ink);  // only the short bars stand there, below y = 26
}

// The tab x positions are rebuilt from text widths. The L1 chip is its bold label plus 16, and a
// 32-pixel gap follows. Each unselected tab is its regular 15-pixel width plus 40. The selected
// pill is its semibold width plus 32, followed by 8 pixels. The R1 chip comes after the last tab,
// so its border moves whenever the language changes the tab words.
TEST_F(View, SelectedTabIsAWhitePillAndLanguageMovesR1) {
  ready();
  h.app.tab = Tab::Search;
  render();
  const int l1 = width("L1", 11, kBold) + 16;
  int x = l1 + 32;
  for (TextId id : {TextId::TabHome, TextId::TabLibrary}) x += width(ui_text(Lang::En, id), 15, kRegular) + 40;
  EXPECT_EQ(at(x + 4, 28), theme.text);  // inside the Search pill
  EXPECT_EQ(at(x - 4, 28), theme.background);
  const int pill = width("Search", 15, kSemiBold) + 32;
  int r1_en = x + pill + 8;
  for (TextId id : {TextId::TabNowPlaying, TextId::TabSettings}) r1_en += width(ui_text(Lang::En, id), 15, kRegular) + 40;
  EXPECT_EQ(at(r1_en + 5, 28 - 10), theme.text_muted);  // the R1 chip's border
  h.app.lang = Lang::Vi;
  render();
  // With Vietnamese labels laid out, the English position no longer holds the chip's border.
  EXPECT_NE(at(r1_en + 5, 28 - 10), theme.text_muted);
  int r1_vi = l1 + 32;
  for (TextId id : {TextId::TabHome, TextId::TabLibrary}) r1_vi += width(ui_text(Lang::Vi, id), 15, kRegular) + 40;
  r1_vi += width(ui_text(Lang::Vi, TextId::TabSearch), 15, kSemiBold) + 32 + 8;
  for (TextId id : {TextId::TabNowPlaying, TextId::TabSettings}) r1_vi += width(ui_text(Lang::Vi, id), 15, kRegular) + 40;
  EXPECT_EQ(at(r1_vi + 5, 28 - 10), theme.text_muted);  // the chip moved with the longer words
}

// In Settings with no track, the mini player at y = 632 is plain panel and the separator crosses
// at y = 608. with_track(100000, 50000) is half played: the bar starts at x = 460 and is 360 wide,
// so the fill ends near 640. That makes x = 630 filled and x = 650 still inactive. A zero-length
// track must draw no fill, which is checked two pixels into the bar.
TEST_F(View, MiniPlayerWithoutTrackHasNoControls) {
  ready();
  h.app.tab = Tab::Settings;
  render();
  EXPECT_EQ(at(640, 632), theme.panel);
  EXPECT_EQ(at(10, 608), theme.separator);
  h.deliver(with_track(100000, 50000));
  render();
  EXPECT_EQ(at(640, 632 - 12), theme.text);  // the play button's circle
  EXPECT_EQ(at(460 + 170, 663), theme.text);  // half of 360 filled
  EXPECT_EQ(at(460 + 190, 663), theme.inactive);
  h.deliver(with_track(0, 0));
  render();
  EXPECT_EQ(at(460 + 2, 663), theme.inactive);  // no fill at all
}

// The pill is the text width plus 20 pixels on each side. left = (1240 - w) / 2 puts its span at
// [left, left + w + 40], whose middle is 640. With w = 100, left = 570 and the pill runs from 570
// to 710, centred on 640. Integer division can shift it by half a pixel, hence the tolerance of
// 1.0.
TEST_F(View, ToastPillIsCentred) {
  ready();
  h.app.tab = Tab::Settings;
  for (const char* text : {"Applied", "A much longer toast text than that"}) {
    h.app.show_toast(text);
    render();
    const int w = width(text, 15, kSemiBold);
    const int left = (1240 - w) / 2;
    EXPECT_EQ(at(left + 20, 572), theme.raised_strong) << text;
    EXPECT_EQ(at(left + w + 20, 572), theme.raised_strong) << text;
    EXPECT_NE(at(left - 1, 572), theme.raised_strong) << text;
    EXPECT_NEAR((left + left + w + 40) / 2.0, 640, 1.0);
  }
}

// The progress bar runs from x = 468 to 1231 on y = 359, and the volume bar from 494 to 613 on y =
// 636. A position past the duration (250000 of 200000) fills the whole bar. A zero position, or a
// zero duration, leaves only the rounded cap ending at 468 + 5. Half of the 763-pixel width gives
// 468 + 381. Volume 100 ends at 494 + 119 and volume 50 at 494 + 59, while volumes 0 and 3 both
// end at 494 + 3.
TEST_F(View, NowPlayingProgressAndVolume) {
  struct Case {
    std::uint32_t duration, position;
    int fill_end;  // last filled x of the bar
    std::uint8_t volume;
    int volume_end;
  } cases[] = {
      {200000, 0, 468 + 5, 0, 494 + 3},
      {200000, 250000, 1231, 3, 494 + 3},
      {200000, 100000, 468 + 381, 100, 494 + 119},
      {0, 0, 468 + 5, 50, 494 + 59},
  };
  for (const auto& c : cases) {
    auto s = with_track(c.duration, c.position);
    s.volume = c.volume;
    ready(s);
    h.app.tab = Tab::NowPlaying;
    render();
    EXPECT_EQ(at(c.fill_end, 359), theme.text) << c.position;
    // A full bar has no unfilled pixel left, so the inactive check only runs when the fill stops
    // short of x = 1231.
    if (c.fill_end < 1231) {
      EXPECT_EQ(at(c.fill_end + 9, 357), theme.inactive) << c.position;
    }
    // The bar's ends are rounded: look two pixels inside them.
    EXPECT_EQ(at(c.volume_end - 2, 636), theme.text) << int(c.volume);
    if (c.volume_end < 613) {
      EXPECT_EQ(at(c.volume_end + 3, 636), theme.inactive) << int(c.volume);
    }
  }
}

// The accent dot at (1040, 478) marks any repeat mode other than Off, and the dot at (660, 478)
// follows the shuffle flag. Only Track repeat also puts accent pixels into the box x 1035..1045, y
// 449..461 above the repeat dot.
TEST_F(View, RepeatAndShuffleIndicators) {
  using R = ipc::RepeatMode;
  struct Case {
    R repeat;
    bool shuffle;
    bool dot, one;
  } cases[] = {{R::Off, false, false, false}, {R::Context, true, true, false}, {R::Track, false, true, true}};
  for (const auto& c : cases) {
    auto s = with_track(1000, 0);
    s.repeat = c.repeat;
    s.shuffle = c.shuffle;
    ready(s);
    h.app.tab = Tab::NowPlaying;
    render();
    EXPECT_EQ(at(1040, 478) == theme.accent, c.dot) << int(c.repeat);
    EXPECT_EQ(at(660, 478) == theme.accent, c.shuffle) << int(c.repeat);
    bool one = false;
    for (int x = 1035; x < 1046; ++x) {
      for (int y = 449; y < 462; ++y) one = one || at(x, y) == theme.accent;
    }
    EXPECT_EQ(one, c.one) << int(c.repeat);
  }
}

// Four outputs make the list long enough that moving the cursor to index 14 scrolls it. The
// unscrolled first row sits at y = 112, and the scrolled cursor row is drawn at y = 556, which is
// still above the mini player's separator at y = 608.
TEST_F(View, SettingsScrollKeepsTheCursorAboveTheMiniPlayer) {
  auto s = apptest::ready_state();
  s.available_outputs = {{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}};
  ready(s);
  h.app.tab = Tab::Settings;
  render();
  EXPECT_EQ(at(30, 112 + 22), theme.panel);  // the cursor on the first row, no note
  h.app.settings.cursor = 14;                // the last row, English
  render();
  EXPECT_EQ(at(30, 556 + 22), theme.panel);
  EXPECT_EQ(at(496, 556 + 22), theme.accent);  // English is the current language
}

// With no outputs, a note fills y 112..129 and every row moves down 30 pixels. Automatic, the
// cursor row, therefore sits at y = 142, and x = 496 carries the accent mark that flags the
// current choice.
TEST_F(View, SettingsWithoutOutputsShowsTheNote) {
  ready();
  h.app.tab = Tab::Settings;
  render();
  EXPECT_EQ(at(30, 142 + 22), theme.panel);  // Automatic 30 pixels lower
  EXPECT_EQ(at(496, 142 + 22), theme.accent);  // and current
  bool note = false;
  for (int x = 24; x < 300; ++x) {
    for (int y = 112; y < 130; ++y) note = note || at(x, y) != theme.background;
  }
  EXPECT_TRUE(note);
}

// setting_is_current decides the flag, and setting_label receives it. The current sleep timer row
// adds the time left, so 12 * 60 + 5 seconds reads 12:05. An output id missing from
// available_outputs gives an empty label and is not current. With no state at all (nullopt), the
// Off timer still counts as current but a quality does not.
TEST(SettingsLabels, Table) {
  using S = SettingItem;
  ipc::State st = apptest::ready_state();
  st.available_outputs = {{"usb", "USB DAC"}};
  st.output = "USB DAC";
  st.quality = ipc::Quality::Normal;
  st.sleep_timer_minutes = 30;
  st.sleep_timer_secs_left = 12 * 60 + 5;
  struct Case {
    SettingItem item;
    Lang lang;
    const char* label;
    bool current;
  } cases[] = {
      {{S::OutputDevice{}}, Lang::En, "Automatic", true},
      {{S::OutputDevice{"usb"}}, Lang::En, "USB DAC", true},  // by label
      {{S::OutputDevice{"gone"}}, Lang::En, "", false},
      {{S::Quality{ipc::Quality::Normal}}, Lang::En, "Normal (96 kbps)", true},
      {{S::Quality{ipc::Quality::VeryHigh}}, Lang::Vi, "Rất cao (320 kbps)", false},
      {{S::SleepTimer{30}}, Lang::En, "30 min · left 12:05", true},
      {{S::SleepTimer{15}}, Lang::Vi, "15 phút", false},
      {{S::SleepTimer{}}, Lang::En, "Off", false},
      {{S::Language{Lang::Vi}}, Lang::En, "Tiếng Việt", false},
      {{S::Language{Lang::En}}, Lang::En, "English", true},
  };
  for (const auto& c : cases) {
    const bool current = setting_is_current(c.item, st, c.lang);
    EXPECT_EQ(current, c.current) << c.label;
    EXPECT_EQ(setting_label(c.item, st, c.lang, current), c.label);
  }
  EXPECT_TRUE(setting_is_current({S::SleepTimer{}}, std::nullopt, Lang::En));
  EXPECT_FALSE(setting_is_current({S::Quality{ipc::Quality::High}}, std::nullopt, Lang::En));
}

// Rows scrolled up under the tab bar are not drawn over it.
TEST_F(View, ScrolledSettingsStayBelowTheTabBar) {
  auto s = apptest::ready_state();
  s.available_outputs = {{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}};
  ready(s);
  h.app.tab = Tab::Settings;
  render();
  // The frame before scrolling is kept as the reference for the header rows.
  const Surface unscrolled = surface;
  h.app.settings.cursor = 14;  // scrolls the quality rows up to y = 28 and above
  render();
  // Every header pixel from y = 0 to kHeaderHeight must equal the unscrolled frame, so a scrolled
  // row that leaks into the tab bar fails and reports its coordinates.
  for (int y = 0; y < kHeaderHeight; ++y) {
    for (int x = 0; x < 1280; ++x) {
      ASSERT_EQ(at(x, y), unscrolled.at(static_cast<std::size_t>(x), static_cast<std::size_t>(y))) << x << "," << y;
    }
  }
  EXPECT_EQ(at(30, 556 + 22), theme.panel);  // the list itself did scroll
}

// The queue view belongs to Now playing: a lost player takes it off the screen, and B there
// leaves the UI as the start-up and connect screens say.
TEST_F(View, QueueOverlayOnlyWhileNowPlayingIsShown) {
  // X opens the queue panel, sampled at (1240, 100). A Connecting phase leaves queue_open set, yet
  // the panel and its dimming must be gone. Closing the wire and drawing a frame clears the state,
  // and the panel must stay off then as well.
  ready(with_track(1000, 0));
  h.app.tab = Tab::NowPlaying;
  h.press(B::X);
  render();
  ASSERT_EQ(at(1240, 100), theme.raised);  // the panel
  auto connecting = with_track(1000, 0);
  connecting.phase = ipc::Phase::Connecting;
  h.deliver(connecting);
  ASSERT_TRUE(h.app.now_playing.queue_open);
  render();
  EXPECT_NE(at(1240, 100), theme.raised);
  EXPECT_EQ(at(1275, 300), theme.background) << "not dimmed";
  h.wire->close();
  h.frame();
  ASSERT_FALSE(h.app.state);
  render();
  EXPECT_NE(at(1240, 100), theme.raised);
  EXPECT_EQ(at(1275, 300), theme.background) << "not dimmed";
}

// Queue rows are 48 pixels tall and start at y = 144. With 14 pushed entries and the cursor at 10,
// the window scrolls so the highlight lands at 144 + 48 * 7 + 30, and the row above it stays
// plain. The footer must still be drawn under the panel.
TEST_F(View, QueueOverlayWindowFollowsTheCursor) {
  auto s = with_track(1000, 0);
  for (int i = 1; i < 15; ++i) s.queue.push_back({"u" + std::to_string(i), "T" + std::to_string(i), "A"});
  ready(s);
  h.app.tab = Tab::NowPlaying;
  h.press(B::X);
  h.app.now_playing.queue_cursor = 10;
  render();
  EXPECT_EQ(at(1240, 144 + 48 * 7 + 30), theme.raised_strong);  // row 10 is the 8th shown
  EXPECT_EQ(at(1240, 144 + 48 * 6 + 30), theme.raised);
  EXPECT_EQ(at(2, 700), theme.footer);
}

// Keyboard keys are 150 wide with 8-pixel gaps starting at x = 24, so column 2 begins at 24 + 316
// = 340, and row 3 begins at y = 308. Menu followed by Down selects menu entry 1, which is framed
// in accent at y = 227 + 72 + 30 because entries are 72 apart. Entry 0 at y = 257 is plain raised
// again.
TEST_F(View, SearchKeyboardHighlightAndMenuOverlay) {
  ready();
  h.app.tab = Tab::Search;
  h.app.search.keyboard_row = 3;
  h.app.search.keyboard_col = 2;
  render();
  const int x = 24 + 2 * (150 + 8);
  EXPECT_EQ(at(x + 3, 308 + 3), theme.text);
  EXPECT_EQ(at(24 + 3, 308 + 3), theme.raised);  // Space, not selected
  h.press(B::Menu);
  h.press(B::Down);
  render();
  EXPECT_EQ(at(404 + 1, 227 + 72 + 30), theme.accent);  // the frame of entry 1
  EXPECT_EQ(at(407 + 3, 227 + 72 + 30), theme.raised_strong);
  EXPECT_EQ(at(404 + 1, 227 + 30), theme.raised);
}

}  // namespace
}  // namespace quavermix::ui
