/*
 * Drives one frame at a time through the FrameLoopParts: input poll, App update and render,
 * optional screenshot, present, timer pacing only when the display asks for it, and a frame-rate
 * line every ten seconds.
 */
#include "ui/platform/frame_loop.hpp"

#include <fmt/format.h>

namespace quavermix::ui {

FrameLoop::FrameLoop(FrameLoopParts parts) : p_(parts) {
  next_frame_ = p_.clock.now();
  fps_since_ = next_frame_;
}

bool FrameLoop::run_frame() {
  if (p_.quit.load() || p_.app.quit_requested()) return false;
  // Kept so the App can find press edges against the previous frame.
  std::uint32_t prev_held = held_;
  held_ = poll_input(p_.kernel, p_.inputs, held_);
  p_.app.update(held_, prev_held, p_.clock.now());
  p_.app.render(p_.surface);
  if (p_.shots) p_.shots->maybe_take(p_.surface, p_.format, p_.clock.now(), p_.console);
  p_.display.present(p_.surface);
  if (p_.display.needs_timer_pacing()) pace();
  count_frame();
  return true;
}

void FrameLoop::pace() {
  // Deadlines advance by a fixed period from the last one, so a frame that took 10 ms sleeps about
  // 6.7 ms more.
  next_frame_ += kFramePeriod;
  auto now = p_.clock.now();
  if (next_frame_ > now) {
    p_.clock.sleep_until(next_frame_);
  } else {
    next_frame_ = now;  // a late frame is not made up with a burst of short ones
  }
}

void FrameLoop::count_frame() {
  ++frames_;
  auto now = p_.clock.now();
  auto elapsed = now - fps_since_;
  if (std::chrono::duration_cast<std::chrono::seconds>(elapsed) < kFpsReportEvery) return;
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
  float seconds = static_cast<float>(secs.count()) + static_cast<float>(nanos.count()) / 1e9f;
  // For example 600 frames over 10.0 s print "fps: 60.0".
  p_.console.line(fmt::format("fps: {:.1f}", static_cast<float>(frames_) / seconds));
  fps_since_ = now;
  frames_ = 0;
}

}  // namespace quavermix::ui
