// Ends HTTP transfers: once aborted, every transfer in flight fails at once and every later
// request fails before it is sent, so no thread is left waiting on a slow or stalled server.
// The daemon's shutdown has one for the run, given to every client through its settings; a
// browse has one of its own, given to the transfers of its thread by a Scope, that ends when
// the client that asked has gone.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace quavermix::daemon::webapi {

class HttpAbort {
 public:
  // `reason` ends the error text of every transfer it aborts: "transfer aborted: {reason}".
  explicit HttpAbort(std::string reason = "shutting down") : reason_(std::move(reason)) {}
  HttpAbort(const HttpAbort&) = delete;
  HttpAbort& operator=(const HttpAbort&) = delete;

  void abort();
  bool aborted() const { return aborted_.load(); }
  const std::string& reason() const { return reason_; }

  // While alive, the transfers this thread starts also end when `abort` is aborted; with null,
  // they end only with their client's own abort.
  class Scope {
   public:
    explicit Scope(HttpAbort* abort);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    HttpAbort* previous_;
  };
  // The abort of this thread's innermost Scope, or null.
  static HttpAbort* of_this_thread();

  // A transfer loop's multi handle, woken by abort() for the lifetime of this value.
  class Watch {
   public:
    Watch(HttpAbort* abort, void* multi);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

   private:
    HttpAbort* abort_;
    void* multi_;
  };

 private:
  const std::string reason_;
  std::mutex mu_;
  std::vector<void*> multis_;
  std::atomic<bool> aborted_{false};
};

}  // namespace quavermix::daemon::webapi
