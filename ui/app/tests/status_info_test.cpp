// The status bar's sources: battery folder, wireless file and the clock text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ui/app/tests/app_harness.hpp"
#include "ui/app/status_info.hpp"

namespace quavermix::ui {
namespace {

using apptest::TempDir;
using apptest::write_file;

// Accepted: a decimal from 0 to 255 with surrounding whitespace and at most one leading plus. A
// suffix such as %, a minus, a lone or doubled plus, empty text or anything above 255 gives no
// value.
TEST(StatusInfo, ParseCapacity) {
  struct Case {
    const char* text;
    std::optional<std::uint8_t> want;
  } cases[] = {{"87\n", 87}, {"+87", 87}, {" 100 ", 100}, {"0", 0}, {"255", 255},
               {"256", std::nullopt}, {"87%", std::nullopt}, {"-1", std::nullopt},
               {"", std::nullopt}, {"+", std::nullopt}, {"++5", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_capacity(c.text), c.want) << c.text;
}

// Both fields are zero-padded to two digits, so 7:07 shows as 07:07.
TEST(StatusInfo, ClockIsTwoDigitHoursAndMinutes) {
  std::tm t{};
  t.tm_hour = 7;
  t.tm_min = 7;
  EXPECT_EQ(format_clock(t), "07:07");
  t.tm_hour = 23;
  t.tm_min = 59;
  EXPECT_EQ(format_clock(t), "23:59");
}

TEST(StatusInfo, ReadsBatteryAndWifi) {
  const std::string wireless_head =
      "Inter-| sta-|   Quality        |   Discarded packets\n"
      " face | tus | link level noise |  nwid  crypt   frag\n";
  // Files are relative to a fresh folder. A capacity that does not parse ('87%') leaves the
  // battery absent even with a status file, and no status file means not charging. A wireless file
  // holding only its two header lines or a blank line reads as not connected, and no wireless file
  // hides Wi-Fi.
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    bool battery_present;
    std::uint8_t percent;
    bool charging;
    WifiState wifi;
  } cases[] = {
      {{{"ps/ac/type", "Mains\n"}, {"ps/bat/type", "Battery\n"}, {"ps/bat/capacity", "+87\n"},
        {"ps/bat/status", "Charging\n"}, {"wireless", wireless_head + "wlan0: 0000 70. -40. -256\n"}},
       true, 87, true, WifiState::Connected},
      {{{"ps/bat/type", "Battery"}, {"ps/bat/capacity", "87%"}, {"ps/bat/status", "Discharging"},
        {"wireless", wireless_head}},
       false, 0, false, WifiState::NotConnected},
      {{{"ps/bat/type", "Battery"}, {"ps/bat/capacity", "3"}, {"wireless", wireless_head + "   \n"}},
       true, 3, false, WifiState::NotConnected},
      {{{"ps/usb/type", "USB"}}, false, 0, false, WifiState::Hidden},
      {{}, false, 0, false, WifiState::Hidden},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& [rel, text] : c.files) write_file(dir, rel, text);
    std::tm t{};
    // The zeroed std::tm gives hour 0 and minute 0, hence the expected clock 00:00 in every case.
    const auto info = read_status({dir.path() / "ps", dir.path() / "wireless"}, t);
    EXPECT_EQ(info.battery_present, c.battery_present);
    EXPECT_EQ(info.battery_percent, c.percent);
    EXPECT_EQ(info.charging, c.charging);
    EXPECT_EQ(info.wifi, c.wifi);
    EXPECT_EQ(info.clock, "00:00");
  }
}

}  // namespace
}  // namespace quavermix::ui
