// The one thing the event loop sleeps on: every channel into the loop rings it, so the loop
// waits on a single condition until any source has something or a deadline passes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "common/channel.hpp"

namespace quavermix::daemon {

class Waker {
 public:
  void ring() {
    {
      std::lock_guard lock(mu_);
      rung_ = true;
    }
    cv_.notify_one();
  }
  // Returns at the deadline or as soon as the waker was rung (since the last wait).
  void wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mu_);
    cv_.wait_until(lock, deadline, [&] { return rung_; });
    rung_ = false;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool rung_ = false;
};

// A channel notifier that rings `waker` (nothing when it is empty).
inline Notifier ring_on_send(std::shared_ptr<Waker> waker) {
  if (!waker) return {};
  return [waker = std::move(waker)] { waker->ring(); };
}

}  // namespace quavermix::daemon
