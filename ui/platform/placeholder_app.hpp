// Stands in for the App where it cannot run (its fonts do not draw) and in the platform's tests:
// clears every frame to the background colour and never asks to quit.
#pragma once

#include "ui/platform/frame_app.hpp"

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
