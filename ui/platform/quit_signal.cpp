/*
 * Keeps the quit flag in a lock-free atomic that the handler only stores into, installs that
 * handler for the quit signals, and ignores SIGPIPE.
 */
#include "ui/platform/quit_signal.hpp"

#include <csignal>

namespace quavermix::ui {
namespace {

std::atomic<bool> g_quit{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is stored from a signal handler");

}  // namespace

std::atomic<bool>& quit_flag() { return g_quit; }

extern "C" void on_quit_signal(int) { g_quit.store(true); }

void ignore_sigpipe() {
  // Zero-initialised, so no flags are set.
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGPIPE, &sa, nullptr);
}

void install_quit_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_quit_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) sigaction(signo, &sa, nullptr);
}

}  // namespace quavermix::ui
