/*
 * Keeps one repeating button and its next deadline. A new press of any button takes the repeat
 * over from the previous one.
 */
#include "ui/platform/device/key_repeat.hpp"

namespace quavermix::ui {

bool KeyRepeat::fire(std::uint32_t held, std::uint32_t prev_held, unsigned button, Clock::time_point now) {
  std::uint32_t bit = 1u << button;
  if ((held & bit) && !(prev_held & bit)) {
    button_ = static_cast<std::uint8_t>(button);
    next_fire_ = now + kFirstDelay;
    return true;
  }
  // Calls for any other button return false here, so only the latest press repeats.
  if (button_ != button) return false;
  if (!(held & bit)) {
    button_ = kNone;
    return false;
  }
  if (now < next_fire_) return false;
  next_fire_ = now + kInterval;  // from now, not from the missed deadline
  return true;
}

}  // namespace quavermix::ui
