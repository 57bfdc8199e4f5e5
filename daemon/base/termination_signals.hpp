// SIGINT and SIGTERM, blocked in every thread of the daemon for the rest of the process and
// read through a signalfd. A blocked signal is never delivered, so one that comes while the
// daemon shuts down or exits stays pending: it can neither end the process early nor change its
// exit status. Children start with an empty mask (process/child).
#pragma once

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <memory>

#include "common/result.hpp"
#include "daemon/base/waker.hpp"

namespace quavermix::daemon {

// Blocks both in the calling thread, for good. Call it before any other thread exists: every
// thread inherits the mask, so none can take either signal.
void block_termination_signals();

// Reads the blocked signals on the workers of `io`: each sets its flag and rings `waker`. The
// reading owns everything it uses, so it may run on until `io` ends; `io` must outlive this.
class TerminationSignals {
 public:
  // The error says why the signalfd cannot be made.
  static Result<TerminationSignals> open(boost::asio::io_context& io, std::shared_ptr<Waker> waker);

  const std::atomic<bool>& sigint() const;
  const std::atomic<bool>& sigterm() const;

  // The signalfd, the waker and the flags, shared with the pending read.
  struct Reading;

 private:
  explicit TerminationSignals(std::shared_ptr<Reading> reading) : reading_(std::move(reading)) {}
  std::shared_ptr<Reading> reading_;
};

}  // namespace quavermix::daemon
