// Starts the UI's worker threads (connecting, reading from the daemon, decoding covers) detached:
// the program may leave while one still waits on a socket or a file, and a joinable thread left
// behind would abort it. The threads talk back only over channels, so nothing waits for them.
#pragma once

#include <functional>

#include "common/result.hpp"

namespace quavermix::ui {

// An error when the system cannot start another thread; the caller carries on without it.
Status spawn_detached(std::function<void()> body);

}  // namespace quavermix::ui
