// Starts a worker thread detached, as the UI starts its connect and reader threads: the program
// may leave while one still waits on a socket or a file, and a joinable thread left behind would
// abort it. For tests of code that runs on such threads.
#pragma once

#include <functional>

#include "common/result.hpp"

namespace quavermix::ui {

// An error when the system cannot start another thread; the caller carries on without it.
Status spawn_detached(std::function<void()> body);

}  // namespace quavermix::ui
