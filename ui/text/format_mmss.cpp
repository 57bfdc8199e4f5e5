/*
 * Turns a playback time into minutes and seconds text, with seconds always two digits.
 */
#include "ui/text/format_mmss.hpp"

#include <cstdio>

namespace quavermix::ui {

// Milliseconds are truncated: 187999 gives 187 seconds, "3:07".
std::string format_mmss(std::uint32_t ms) { return format_minutes_seconds(ms / 1000); }

std::string format_minutes_seconds(std::uint32_t secs) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u:%02u", static_cast<unsigned>(secs / 60), static_cast<unsigned>(secs % 60));
  return buf;
}

}  // namespace quavermix::ui
