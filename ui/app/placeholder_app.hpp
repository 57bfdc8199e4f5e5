// Stands in for the App until the screens exist: clears every frame to the background colour
// and never asks to quit, so the program runs and its platform can be exercised.
#pragma once

#include "ui/app/frame_app.hpp"

namespace quavermix::ui {

class PlaceholderApp final : public FrameApp {
 public:
  explicit PlaceholderApp(const AppStartup& startup);
  void update(std::uint32_t held, std::uint32_t prev_held, time_point now) override {}
  void render(Surface& surface) override;
  bool quit_requested() const override { return false; }

 private:
  std::uint32_t background_;
};

std::unique_ptr<FrameApp> make_placeholder_app(AppStartup startup);

}  // namespace quavermix::ui
