// Periodic screenshots, on when QUAVERMIX_SHOT_DIR is set: the frame about to be shown is saved
// as shot-000.png, shot-001.png, ... 2 s after start-up and then every 4 s.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "ui/platform/console.hpp"
#include "ui/platform/pixel_format.hpp"
#include "ui/platform/surface.hpp"

namespace quavermix::ui {

class Screenshots {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  static constexpr auto kFirstDelay = std::chrono::seconds(2);
  static constexpr auto kInterval = std::chrono::seconds(4);

  // Creates the folder (and its parents); a failure shows later as failed writes.
  static Screenshots setup(std::filesystem::path folder, time_point now);

  // Takes a shot when one is due; a failed write is reported and loses that shot only.
  void maybe_take(const Surface& surface, const PixelFormat& format, time_point now, const Console& console);

  std::uint32_t counter() const { return counter_; }
  time_point next_shot() const { return next_shot_; }

 private:
  Screenshots(std::filesystem::path folder, time_point next) : folder_(std::move(folder)), next_shot_(next) {}

  std::filesystem::path folder_;
  time_point next_shot_;
  std::uint32_t counter_ = 0;
};

}  // namespace quavermix::ui
