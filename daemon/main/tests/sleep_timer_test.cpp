/*
 * Tests the saturating seconds and deadline arithmetic, and the timer's count-down, one-time
 * expiry, clearing and very large settings.
 */
#include "daemon/main/sleep_timer.hpp"

#include <gtest/gtest.h>

namespace quavermix::daemon {
namespace {

using namespace std::chrono_literals;
using Kind = SleepTimer::Reading::Kind;

TEST(SleepTimer, SaturatesInsteadOfOverflowing) {
  EXPECT_EQ(sleep_timer_seconds(0), 0u);
  EXPECT_EQ(sleep_timer_seconds(30), 1800u);
  EXPECT_EQ(sleep_timer_seconds(71582788), 4294967280u);
  EXPECT_EQ(sleep_timer_seconds(71582789), UINT32_MAX);
  EXPECT_EQ(sleep_timer_seconds(UINT32_MAX), UINT32_MAX);
  auto now = SleepTimer::Clock::now();
  EXPECT_EQ(sleep_timer_deadline(now, 1) - now, std::chrono::seconds(60));
  // UINT32_MAX minutes can reach the clock's end, yet the deadline still lies after now.
  EXPECT_GT(sleep_timer_deadline(now, UINT32_MAX), now);
}

TEST(SleepTimer, CountsDownThenExpiresOnce) {
  auto t0 = SleepTimer::Clock::time_point{} + 1h;
  SleepTimer timer;
  EXPECT_EQ(timer.check(t0).kind, Kind::Off);

  timer.set(t0, 2);
  // Two minutes: at 500 ms the reading is 119 because seconds truncate, at 119.999 s it is 0, at
  // exactly 120 s it is Expired, and the next check is Off because expiry cleared the deadline.
  struct Step {
    std::chrono::milliseconds at;
    Kind kind;
    std::uint32_t secs_left;
  } steps[] = {
      {0ms, Kind::Running, 120},     {500ms, Kind::Running, 119},    {119'999ms, Kind::Running, 0},
      {120'000ms, Kind::Expired, 0}, {120'500ms, Kind::Off, 0},
  };
  for (const auto& s : steps) {
    SleepTimer::Reading r = timer.check(t0 + s.at);
    EXPECT_EQ(r.kind, s.kind) << s.at.count();
    EXPECT_EQ(r.secs_left, s.secs_left) << s.at.count();
  }

  timer.set(t0, 1);
  timer.clear();
  EXPECT_EQ(timer.check(t0 + 2min).kind, Kind::Off);
  // A huge setting keeps running, and its seconds left clamp at UINT32_MAX.
  timer.set(t0, UINT32_MAX);
  EXPECT_EQ(timer.check(t0).kind, Kind::Running);
  EXPECT_EQ(timer.check(t0).secs_left, UINT32_MAX);
}

}  // namespace
}  // namespace quavermix::daemon
