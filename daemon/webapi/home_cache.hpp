// The last home feed built, shared by every connection for 600 s. The lock is held only to copy
// or replace the value, never across a request.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

#include "daemon/webapi/steady_now.hpp"
#include "ipc/messages.hpp"

namespace quavermix::daemon::webapi {

class HomeCache {
 public:
  static constexpr std::chrono::seconds kMaxAge{600};

  explicit HomeCache(SteadyNow now = real_steady_now) : now_(std::move(now)) {}

  // The cached feed while it is under 600 whole seconds old.
  std::optional<ipc::HomeFeed> fresh() const {
    std::optional<std::pair<std::chrono::steady_clock::time_point, ipc::HomeFeed>> copy;
    {
      std::lock_guard lock(mu_);
      copy = value_;
    }
    if (!copy) return std::nullopt;
    auto age = std::chrono::duration_cast<std::chrono::seconds>(now_() - copy->first);
    if (age >= kMaxAge) return std::nullopt;
    return std::move(copy->second);
  }

  void store(ipc::HomeFeed feed) {
    auto stamp = now_();
    std::lock_guard lock(mu_);
    value_.emplace(stamp, std::move(feed));
  }

 private:
  SteadyNow now_;
  mutable std::mutex mu_;
  std::optional<std::pair<std::chrono::steady_clock::time_point, ipc::HomeFeed>> value_;
};

}  // namespace quavermix::daemon::webapi
