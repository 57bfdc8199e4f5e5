/*
 * Works out sleep timer seconds and deadlines with saturating 64-bit arithmetic, and runs
 * SleepTimer on top of it. set stores the deadline from sleep_timer_deadline. check compares that
 * deadline with the caller's now and clears it on expiry, so Expired is reported only once.
 */
#include "daemon/main/sleep_timer.hpp"

#include <algorithm>

namespace quavermix::daemon {

using Clock = SleepTimer::Clock;

std::uint32_t sleep_timer_seconds(std::uint32_t minutes) {
  // Widening to 64 bits first keeps the product exact: 71582788 minutes gives 4294967280 and is
  // kept, while 71582789 gives 4294967340 and clamps to UINT32_MAX.
  std::uint64_t s = std::uint64_t{minutes} * 60u;
  return s > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(s);
}

Clock::time_point sleep_timer_deadline(Clock::time_point now, std::uint32_t minutes) {
  using Rep = Clock::duration::rep;
  auto room = Clock::time_point::max() - now;
  std::chrono::seconds wanted(static_cast<std::int64_t>(minutes) * 60);
  // A deadline beyond what the clock can hold stays at its end.
  if (std::chrono::duration_cast<std::chrono::seconds>(room) <= wanted) return Clock::time_point::max();
  static_assert(sizeof(Rep) >= 8);
  return now + std::chrono::duration_cast<Clock::duration>(wanted);
}

void SleepTimer::set(Clock::time_point now, std::uint32_t minutes) { deadline_ = sleep_timer_deadline(now, minutes); }

SleepTimer::Reading SleepTimer::check(Clock::time_point now) {
  if (!deadline_) return {};
  if (now >= *deadline_) {
    deadline_.reset();
    return {Reading::Kind::Expired};
  }
  // Truncates to whole seconds, so 119.5 s left reads 119 and the last partial second reads 0.
  auto left = std::chrono::duration_cast<std::chrono::seconds>(*deadline_ - now).count();
  return {Reading::Kind::Running, static_cast<std::uint32_t>(std::min<std::int64_t>(left, UINT32_MAX))};
}

}  // namespace quavermix::daemon
