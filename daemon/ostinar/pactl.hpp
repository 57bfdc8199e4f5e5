// Runs the sound server's command-line client against the daemon's own server.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace quavermix::daemon {

// A server that stopped answering must not hold the caller (the event loop) for ever.
inline constexpr std::chrono::milliseconds kPactlLimit{10000};

// Standard output (invalid UTF-8 replaced), or "pactl: {}" when it cannot start, or
// "pactl {args}: {trimmed standard error}" when it fails or times out.
Result<std::string> run_pactl(const std::filesystem::path& pulse_socket, const std::vector<std::string>& args,
                              std::chrono::milliseconds limit = kPactlLimit);

}  // namespace quavermix::daemon
