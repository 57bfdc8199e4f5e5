// What the frame loop needs of the application each frame, and what start-up hands it: the
// fonts it loaded, the pixel format and the settings read from the environment.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "ui/platform/pixel_format.hpp"
#include "ui/platform/surface.hpp"
#include "ui/text/font_files.hpp"

namespace quavermix::ui {

class FrameApp {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~FrameApp() = default;

  // Once per frame with the held button mask and the mask the previous frame ended with (bits of
  // Button); a press edge is a bit set in `held` and clear in `prev_held`.
  virtual void update(std::uint32_t held, std::uint32_t prev_held, time_point now) = 0;
  // Draws the whole frame.
  virtual void render(Surface& surface) = 0;
  // Tested at the top of every frame; once true the program ends before the next frame.
  virtual bool quit_requested() const = 0;
};

struct AppStartup {
  LoadedFonts fonts;
  PixelFormat format;  // the Theme's colours are packed with this
  bool english = false;  // QUAVERMIX_LANG is exactly "en"
  std::filesystem::path search_history;  // cache/search_history.txt, relative to the working directory
  FrameApp::time_point started;
};

using FrameAppFactory = std::function<std::unique_ptr<FrameApp>(AppStartup)>;

}  // namespace quavermix::ui
