// SIGINT, SIGTERM and SIGHUP only raise a process-wide flag that the frame loop tests once per
// frame, so the program always leaves through its normal exit and restores the display.
#pragma once

#include <atomic>

namespace quavermix::ui {

std::atomic<bool>& quit_flag();

extern "C" void on_quit_signal(int signo);

// Writing to a socket the daemon has closed then fails with an error instead of killing us.
void ignore_sigpipe();

// Installed with SA_RESTART: interrupted system calls resume.
void install_quit_signals();

}  // namespace quavermix::ui
