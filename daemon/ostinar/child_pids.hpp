// The pids of the processes one engine run has started (sound server, engine). Shared by the
// supervisor, which replaces them, and game detection, which must not count them as a game.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace quavermix::daemon {

class ChildPids {
 public:
  void set(std::vector<std::uint32_t> pids) {
    std::lock_guard lock(mu_);
    pids_ = std::move(pids);
  }
  std::vector<std::uint32_t> get() const {
    std::lock_guard lock(mu_);
    return pids_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::uint32_t> pids_;
};

}  // namespace quavermix::daemon
