// A home folder in which a real PulseAudio server runs without sound hardware: ALSA's default
// and hw devices go to the null plugin, and realtime scheduling is off.
#pragma once

#include <filesystem>

namespace quavermix::testing {

// Creates `home` (mode 0700) with its .asoundrc and .config/pulse/daemon.conf.
void make_pulse_home(const std::filesystem::path& home);

// Drops what would steer the server or pactl elsewhere (XDG folders, PULSE_SERVER, ...).
void clear_pulse_environment();

}  // namespace quavermix::testing
