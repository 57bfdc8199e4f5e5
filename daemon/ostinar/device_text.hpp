// Which device texts may go into the sound server's start script and pactl arguments. Both
// are parsed as space-separated key=value words, so a device text from the command line or a
// UI command must not be able to add words or lines of its own.
#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace quavermix::daemon {

// Six pairs of hex digits joined by ':' (00:1A:7D:DA:71:13).
bool is_bluetooth_address(std::string_view text);

// The sink device form of a headset: "bluealsa:DEV={},PROFILE=a2dp".
std::string bluetooth_sink_device(std::string_view address);

// Accepts a non-empty text without white space, quotes, backslashes, '=' or control
// characters, or exactly the headset form above with a valid address.
Status check_device_text(std::string_view device);

}  // namespace quavermix::daemon
