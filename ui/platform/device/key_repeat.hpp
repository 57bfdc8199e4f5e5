// Auto-repeat of one held direction: fires on the press, then after 400 ms, then every 90 ms
// while the button stays held. Only the most recently pressed button repeats. The App keeps one
// and asks it once per frame for each direction.
#pragma once

#include <chrono>
#include <cstdint>

namespace quavermix::ui {

class KeyRepeat {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::uint8_t kNone = 255;
  static constexpr auto kFirstDelay = std::chrono::milliseconds(400);
  static constexpr auto kInterval = std::chrono::milliseconds(90);

  // True on the press edge of `button` (a bit number) and on each repeat.
  bool fire(std::uint32_t held, std::uint32_t prev_held, unsigned button, Clock::time_point now);

  std::uint8_t button() const { return button_; }

 private:
  std::uint8_t button_ = kNone;
  Clock::time_point next_fire_{};
};

}  // namespace quavermix::ui
