/*
 * Chooses and drives the display back-end. open_display tries DRM, then the framebuffer, then
 * headless, and returns a surface of the chosen size with its pixel format. Display then sends
 * present and the pacing question to whichever back-end it holds.
 */
#include "ui/platform/display.hpp"

#include <fmt/format.h>

namespace quavermix::ui {

// A headless display matches neither branch, so the frame is dropped.
void Display::present(const Surface& surface) {
  if (auto* drm = std::get_if<DrmDisplay>(&backend_)) drm->present(surface);
  if (auto* fb = std::get_if<FbDisplay>(&backend_)) fb->present(surface);
}

// DRM is paced by its page flips and the framebuffer by its vsync when that works; headless has
// nothing to wait on.
bool Display::needs_timer_pacing() const {
  if (std::holds_alternative<DrmDisplay>(backend_)) return false;
  if (auto* fb = std::get_if<FbDisplay>(&backend_)) return !fb->vsync_ok();
  return true;
}

// Emplacing headless destroys the current back-end in place, so whatever its destructor releases
// is released here.
void Display::close() { backend_.emplace<HeadlessDisplay>(); }

OpenedDisplay open_display(Kernel& kernel, const DisplayPaths& paths, const Console& console) {
  auto drm = DrmDisplay::open(kernel, paths.drm_card, console);
  if (drm) {
    Surface surface(drm->width(), drm->height());
    return {Display(std::move(*drm)), std::move(surface), kFormatXrgb};
  }
  // The DRM error text goes into the warning before the framebuffer is tried.
  console.warn(fmt::format("drm unavailable ({}), trying /dev/fb0", drm.error()));

  auto fb = FbDisplay::open(kernel, paths.framebuffer, console);
  if (fb) {
    Surface surface(fb->width(), fb->height());
    PixelFormat format = fb->format();
    return {Display(std::move(*fb)), std::move(surface), format};
  }
  console.warn(fmt::format("Notice: {}, running headless", fb.error()));
  // Headless frames are drawn at 1280x720 in XRGB and shown nowhere.
  return {Display(HeadlessDisplay{}), Surface(kHeadlessWidth, kHeadlessHeight), kFormatXrgb};
}

}  // namespace quavermix::ui
