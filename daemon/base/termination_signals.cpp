/*
 * Opens a nonblocking signalfd for SIGINT and SIGTERM and keeps one asynchronous read pending on
 * it; each completed read records which signals came, rings the waker and starts the next read.
 * The pending handler and the TerminationSignals object share the Reading, so the descriptor stays
 * open while either holds it. The signals must already be blocked for the signalfd to receive
 * them.
 */
#include "daemon/base/termination_signals.hpp"

#include <signal.h>
#include <sys/signalfd.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <array>
#include <cerrno>

#include "common/files.hpp"

namespace quavermix::daemon {

struct TerminationSignals::Reading {
  Reading(boost::asio::io_context& io, int fd, std::shared_ptr<Waker> w) : descriptor(io, fd), waker(std::move(w)) {}
  boost::asio::posix::stream_descriptor descriptor;
  std::shared_ptr<Waker> waker;
  std::array<signalfd_siginfo, 4> got{};
  std::atomic<bool> sigint{false}, sigterm{false};
};

namespace {

sigset_t termination_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// The handler holds the reading, so it never outlives what it touches.
void read_next(std::shared_ptr<TerminationSignals::Reading> r) {
  TerminationSignals::Reading& self = *r;
  auto on_read = [r = std::move(r)](const boost::system::error_code& e, std::size_t n) mutable {
    // An error starts no new read, ending the chain and dropping the handler's hold on the
    // Reading.
    if (e) return;
    // Each read returns whole siginfo records, up to four at once; anything other than SIGINT is
    // taken as SIGTERM, the only other signal in the set.
    for (std::size_t i = 0; i < n / sizeof(signalfd_siginfo); ++i)
      (r->got[i].ssi_signo == SIGINT ? r->sigint : r->sigterm) = true;
    r->waker->ring();
    read_next(std::move(r));
  };
  self.descriptor.async_read_some(boost::asio::buffer(self.got), std::move(on_read));
}

}  // namespace

void block_termination_signals() {
  sigset_t set = termination_set();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

Result<TerminationSignals> TerminationSignals::open(boost::asio::io_context& io, std::shared_ptr<Waker> waker) {
  sigset_t set = termination_set();
  int fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) return Error{errno_text(errno)};
  auto reading = std::make_shared<Reading>(io, fd, std::move(waker));
  read_next(reading);
  return TerminationSignals(std::move(reading));
}

const std::atomic<bool>& TerminationSignals::sigint() const { return reading_->sigint; }
const std::atomic<bool>& TerminationSignals::sigterm() const { return reading_->sigterm; }

}  // namespace quavermix::daemon
