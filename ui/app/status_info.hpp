// The status bar's data: the clock text, the battery and the Wi-Fi state, read from the kernel's
// files at most every 5 s and only formatted while drawing.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quavermix::ui {

enum class WifiState : std::uint8_t { NotConnected = 0, Connected = 1, Hidden = 2 };

struct StatusInfo {
  std::string clock;
  bool battery_present = false;
  std::uint8_t battery_percent = 0;
  bool charging = false;
  WifiState wifi = WifiState::Hidden;
  bool operator==(const StatusInfo&) const = default;
};

// Where the sources live: /sys/class/power_supply and /proc/net/wireless on the console.
struct StatusPaths {
  std::filesystem::path power_supply;
  std::filesystem::path wireless;
};

// "HH:MM", 24-hour.
std::string format_clock(const std::tm& local);

// A capacity file's text: trimmed, optional "+", decimal 0-255.
std::optional<std::uint8_t> parse_capacity(std::string_view text);

// Reads the battery and Wi-Fi sources; `local` is the current local time for the clock.
StatusInfo read_status(const StatusPaths& paths, const std::tm& local);

}  // namespace quavermix::ui
