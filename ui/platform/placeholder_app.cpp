/*
 * Clears each frame to one dark grey, packed once in the constructor with the start-up pixel
 * format so rendering is only a fill.
 */
#include "ui/platform/placeholder_app.hpp"

#include <algorithm>

namespace quavermix::ui {

PlaceholderApp::PlaceholderApp(const AppStartup& startup) : background_(startup.format.pack(0x12, 0x12, 0x12)) {}

void PlaceholderApp::render(Surface& surface) {
  std::fill(surface.pixels.begin(), surface.pixels.end(), background_);
}

std::unique_ptr<FrameApp> make_placeholder_app(AppStartup startup) {
  return std::make_unique<PlaceholderApp>(startup);
}

}  // namespace quavermix::ui
