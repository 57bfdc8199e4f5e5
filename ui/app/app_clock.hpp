// The App's view of time: a monotonic clock for toasts, key repeat and polling, the wall clock
// for playback positions, and local time for the status bar. Tests drive a fake one.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace quavermix::ui {

class AppClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~AppClock() = default;
  virtual TimePoint now() const = 0;
  // Milliseconds since the Unix epoch (ipc::now_ms on the real clock).
  virtual std::uint64_t wall_ms() const = 0;
  // The current time in the system's time zone.
  virtual std::tm local_time() const = 0;
};

class SystemClock final : public AppClock {
 public:
  TimePoint now() const override;
  std::uint64_t wall_ms() const override;
  std::tm local_time() const override;
};

}  // namespace quavermix::ui
