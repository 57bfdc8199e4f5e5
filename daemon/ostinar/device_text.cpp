/*
 * Checks device texts before they reach the sound server's start script and pactl arguments.
 * check_device_text first accepts the exact headset form built by bluetooth_sink_device, so that
 * form's own '=' characters are not refused. Any other text must be non-empty and free of refused
 * bytes.
 */
#include "daemon/ostinar/device_text.hpp"

#include <fmt/format.h>

namespace quavermix::daemon {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_refused(unsigned char c) {
  return c < 0x20 || c == 0x7f || c == ' ' || c == '"' || c == '\'' || c == '\\' || c == '=';
}

// The text as it may be shown in a log line or message: refused bytes become '?'.
std::string shown(std::string_view text) {
  // Only control bytes become '?'. Spaces, quotes and '=' stay, so the message still shows the
  // byte that was refused.
  std::string s(text);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return s;
}

}  // namespace

bool is_bluetooth_address(std::string_view t) {
  if (t.size() != 17) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // Indexes 2, 5, 8, 11 and 14 must be ':' and all others hex digits; for example, index 2 of
    // "00:1A:..." is ':'.
    if (i % 3 == 2 ? t[i] != ':' : !is_hex(t[i])) return false;
  }
  return true;
}

std::string bluetooth_sink_device(std::string_view address) {
  return fmt::format("bluealsa:DEV={},PROFILE=a2dp", address);
}

Status check_device_text(std::string_view device) {
  constexpr std::string_view head = "bluealsa:DEV=", tail = ",PROFILE=a2dp";
  // Both head and tail are 13 bytes, so the headset form is exactly 13 + 17 + 13 = 43 bytes long.
  if (device.size() == head.size() + 17 + tail.size() && device.starts_with(head) && device.ends_with(tail) &&
      is_bluetooth_address(device.substr(head.size(), 17)))
    return ok_status();
  if (device.empty()) return Error{"empty device name"};
  for (char c : device) {
    if (is_refused(static_cast<unsigned char>(c)))
      return Error{fmt::format("refused device name {} (white space, quote, '=' or control character)",
                               shown(device))};
  }
  return ok_status();
}

}  // namespace quavermix::daemon
