/*
 * Tests KeyRepeat::fire, which takes the held mask, the previous mask, one button index and the
 * time, and says whether that button acts now. A press fires at once; holding fires after 400 ms,
 * then every 90 ms counted from the frame that fired. A newer press takes the repeat over, and a
 * release ends it.
 */
#include "ui/platform/device/key_repeat.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "ui/platform/device/button.hpp"

namespace quavermix::ui {
namespace {

using namespace std::chrono_literals;
// Bit indices used only by these tests; kUpBit and kDownBit are their masks.
constexpr unsigned kUp = 11, kDown = 12;
constexpr std::uint32_t kUpBit = 1u << kUp, kDownBit = 1u << kDown;
// A default time point; only offsets from it matter.
const KeyRepeat::Clock::time_point t0{};

TEST(KeyRepeat, FiresOnPressThenAfter400msThenEvery90msFromTheFrame) {
  KeyRepeat repeat;
  std::vector<int> fired;
  std::uint32_t prev = 0;
  for (int frame = 0; frame < 60; ++frame) {  // Up held for 1 s at 60 frames a second
    // Frame 24 falls at 24 × 16,666,667 ns = 400.000008 ms, the first frame not before 400 ms; the
    // next due time is that frame's time plus 90 ms.
    if (repeat.fire(kUpBit, prev, kUp, t0 + frame * 16'666'667ns)) fired.push_back(frame);
    prev = kUpBit;
  }
  // 400.0 ms, then 500.0 (the first frame past 490.0), 600.0, ...
  EXPECT_EQ(fired, (std::vector<int>{0, 24, 30, 36, 42, 48, 54}));
}

TEST(KeyRepeat, ANewPressTakesTheRepeatOver) {
  KeyRepeat repeat;
  EXPECT_TRUE(repeat.fire(kUpBit, 0, kUp, t0));
  // Down's press at 100 ms moves the repeat to Down, so Up no longer fires while both stay held.
  EXPECT_TRUE(repeat.fire(kUpBit | kDownBit, kUpBit, kDown, t0 + 100ms));
  EXPECT_EQ(repeat.button(), kDown);
  EXPECT_FALSE(repeat.fire(kUpBit | kDownBit, kUpBit | kDownBit, kUp, t0 + 2s));  // Up still held
  EXPECT_TRUE(repeat.fire(kUpBit | kDownBit, kUpBit | kDownBit, kDown, t0 + 2s));
  EXPECT_TRUE(repeat.fire(kUpBit, 0, kUp, t0 + 3s));  // pressed again
}

TEST(KeyRepeat, ReleaseEndsTheRepeat) {
  KeyRepeat repeat;
  EXPECT_TRUE(repeat.fire(kUpBit, 0, kUp, t0));
  // Releasing Up fires nothing and clears the repeating button.
  EXPECT_FALSE(repeat.fire(0, kUpBit, kUp, t0 + 1s));
  EXPECT_EQ(repeat.button(), KeyRepeat::kNone);
  EXPECT_FALSE(repeat.fire(kUpBit, kUpBit, kUp, t0 + 2s));  // held without a new press
}

}  // namespace
}  // namespace quavermix::ui
