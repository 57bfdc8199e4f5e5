// Playback times as minutes:seconds ("3:07"); minutes do not wrap at an hour ("75:00").
#pragma once

#include <cstdint>
#include <string>

namespace quavermix::ui {

std::string format_mmss(std::uint32_t ms);
// The same of whole seconds.
std::string format_minutes_seconds(std::uint32_t secs);

}  // namespace quavermix::ui
