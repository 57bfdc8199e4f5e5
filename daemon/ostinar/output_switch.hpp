// Moves the running sound server from one ALSA device to another without restarting it or the
// engine: playing streams are parked on a null sink while the "out" sink is replaced, then
// moved back. Blocking (each pactl run is waited for); the event loop calls it and waits.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.hpp"

namespace quavermix::daemon {

// Only loading "out" on the new device decides the outcome; when it fails the server is put
// back on the current device and the error is pactl's. A refused device text changes nothing.
Status switch_output(const std::filesystem::path& pulse_socket, const std::string& from_device,
                     const std::string& to_device);

// The steps, also usable on their own.
Status load_out_sink(const std::filesystem::path& pulse_socket, const std::string& device);
void move_sink_inputs(const std::filesystem::path& pulse_socket, const std::string& sink);
void unload_modules_named(const std::filesystem::path& pulse_socket, const std::string& module);

}  // namespace quavermix::daemon
