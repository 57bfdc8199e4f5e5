// The UI's single-threaded frame loop: input, update, render, screenshot, present, pacing and
// the frame-rate report, until a quit signal or the App asks to leave.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/platform/console.hpp"
#include "ui/platform/device/input.hpp"
#include "ui/platform/device/kernel.hpp"
#include "ui/platform/display.hpp"
#include "ui/platform/frame_app.hpp"
#include "ui/platform/monotonic_clock.hpp"
#include "ui/shot/screenshots.hpp"

namespace quavermix::ui {

inline constexpr std::chrono::nanoseconds kFramePeriod{16'666'667};
inline constexpr std::chrono::seconds kFpsReportEvery{10};

struct FrameLoopParts {
  Kernel& kernel;
  Display& display;
  Surface& surface;
  PixelFormat format;
  const std::vector<InputDevice>& inputs;
  FrameApp& app;
  std::optional<Screenshots>& shots;
  const std::atomic<bool>& quit;
  MonotonicClock& clock;
  const Console& console;
};

class FrameLoop {
 public:
  explicit FrameLoop(FrameLoopParts parts);

  // Runs one frame; false (and nothing done) when the loop is to end.
  bool run_frame();
  void run() {
    while (run_frame()) {
    }
  }

  std::uint32_t held() const { return held_; }
  MonotonicClock::time_point next_frame() const { return next_frame_; }

 private:
  void pace();
  void count_frame();

  FrameLoopParts p_;
  std::uint32_t held_ = 0;
  MonotonicClock::time_point next_frame_;
  MonotonicClock::time_point fps_since_;
  std::uint32_t frames_ = 0;
};

}  // namespace quavermix::ui
