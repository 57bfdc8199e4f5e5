// Moves the sound server's sink from one ALSA device to another.
#pragma once

#include <string>

#include "ipc/result.hpp"

namespace quavermix::daemon {

// Waits until done; the error text is shown to the user.
Status switch_output(const std::string& from_device, const std::string& to_device);

}  // namespace quavermix::daemon
