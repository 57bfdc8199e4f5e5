// Ends the HTTP transfers of a daemon that is shutting down: once aborted, every transfer in
// flight fails at once and every later request fails before it is sent, so no thread is left
// waiting on a slow or stalled server. One for the run, given to every client through its
// settings.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

namespace quavermix::daemon::webapi {

class HttpAbort {
 public:
  HttpAbort() = default;
  HttpAbort(const HttpAbort&) = delete;
  HttpAbort& operator=(const HttpAbort&) = delete;

  void abort();
  bool aborted() const { return aborted_.load(); }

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
  std::mutex mu_;
  std::vector<void*> multis_;
  std::atomic<bool> aborted_{false};
};

}  // namespace quavermix::daemon::webapi
