// The frame loop's time source and sleep, so pacing and the frame-rate report can be tested with
// a clock that the test moves by hand.
#pragma once

#include <chrono>

namespace quavermix::ui {

class MonotonicClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~MonotonicClock() = default;
  virtual time_point now() = 0;
  virtual void sleep_until(time_point deadline) = 0;
};

class SteadyClock final : public MonotonicClock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep_until(time_point deadline) override;
};

}  // namespace quavermix::ui
