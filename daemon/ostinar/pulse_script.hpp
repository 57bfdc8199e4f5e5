// The sound server's start script "pulse.pa" and the ALSA sink arguments it shares with
// output switching.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "common/result.hpp"

namespace quavermix::daemon {

// "default" -> device=default rate=48000; anything else -> device={} tsched=0. Refuses a
// device text check_device_text refuses.
Result<std::array<std::string, 2>> alsa_sink_args(const std::string& device);

// The six lines of "pulse.pa" for the chosen sink device and the server socket.
Result<std::string> pulse_script(const std::string& sink_device, const std::filesystem::path& socket);

// Writes the whole script; the file is replaced atomically, never left half-written.
Status write_pulse_script(const std::filesystem::path& path, const std::string& text);

}  // namespace quavermix::daemon
