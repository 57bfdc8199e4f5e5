/*
 * Fills a StatusInfo from kernel text files: the clock from the given local time, the battery from
 * the first power-supply entry whose type reads "Battery", and Wi-Fi from the wireless table. Each
 * reader falls back on its own: a missing or unreadable file leaves no battery and no charging, or
 * gives WifiState::Hidden, and no error is reported.
 */
#include "ui/app/status_info.hpp"

#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quavermix::ui {
namespace {

std::optional<std::string> read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view ws = " \t\n\r\v\f";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  // For example, " 87\n" gives "87"; text that is all whitespace gives an empty view.
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

void read_battery(const std::filesystem::path& dir, StatusInfo& info) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return;
  // An error while advancing ends the scan, leaving the defaults.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const auto type = read_text(it->path() / "type");
    if (!type || trim(*type) != "Battery") continue;
    // An unparsable capacity leaves battery_present false, but the charging flag is still read.
    if (const auto cap = read_text(it->path() / "capacity")) {
      if (const auto percent = parse_capacity(*cap)) {
        info.battery_present = true;
        info.battery_percent = *percent;
      }
    }
    const auto status = read_text(it->path() / "status");
    info.charging = status && trim(*status) == "Charging";
    // Only the first battery entry found is used.
    return;
  }
}

WifiState read_wifi(const std::filesystem::path& file) {
  const auto text = read_text(file);
  if (!text) return WifiState::Hidden;
  std::string_view rest = *text;
  for (int line = 0; !rest.empty(); ++line) {
    const auto nl = rest.find('\n');
    const std::string_view current = rest.substr(0, nl);
    // The first two lines are headers. Any non-blank line after them lists an interface, which
    // means Connected; headers alone mean NotConnected.
    if (line >= 2 && !trim(current).empty()) return WifiState::Connected;
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return WifiState::NotConnected;
}

}  // namespace

std::string format_clock(const std::tm& local) {
  // "HH:MM" plus its terminator fits in 8 bytes.
  char buf[8];
  std::strftime(buf, sizeof buf, "%H:%M", &local);
  return buf;
}

std::optional<std::uint8_t> parse_capacity(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text such as "87%", a minus sign, or a value like "300" all give no value.
  if (ec != std::errc{} || end != text.data() + text.size() || value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

StatusInfo read_status(const StatusPaths& paths, const std::tm& local) {
  StatusInfo info;
  info.clock = format_clock(local);
  read_battery(paths.power_supply, info);
  info.wifi = read_wifi(paths.wireless);
  return info;
}

}  // namespace quavermix::ui
