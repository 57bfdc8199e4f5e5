// The sleep timer: a deadline some minutes ahead, after which playback is paused. The
// arithmetic is done in 64 bits and saturates, so no number of minutes a UI can send
// overflows the seconds shown or the deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace quavermix::daemon {

class SleepTimer {
 public:
  using Clock = std::chrono::steady_clock;

  // What a look at the timer finds: not set, running with the whole seconds left, or just
  // run out (the timer is then cleared).
  struct Reading {
    enum class Kind { Off, Running, Expired };
    Kind kind = Kind::Off;
    std::uint32_t secs_left = 0;
  };

  void set(Clock::time_point now, std::uint32_t minutes);
  void clear() { deadline_.reset(); }
  Reading check(Clock::time_point now);

 private:
  std::optional<Clock::time_point> deadline_;
};

// The seconds shown for `minutes`, at most UINT32_MAX.
std::uint32_t sleep_timer_seconds(std::uint32_t minutes);
// `minutes` after `now`; the clock's last point when that lies beyond it.
SleepTimer::Clock::time_point sleep_timer_deadline(SleepTimer::Clock::time_point now, std::uint32_t minutes);

}  // namespace quavermix::daemon
