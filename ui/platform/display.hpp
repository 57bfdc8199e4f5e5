// The display the UI presents its frames on, chosen once at start-up: DRM/KMS, else the
// framebuffer, else headless (frames are drawn but shown nowhere).
#pragma once

#include <string>
#include <variant>

#include "ui/platform/console.hpp"
#include "ui/platform/device/fb_display.hpp"
#include "ui/platform/device/kernel.hpp"
#include "ui/platform/drm/drm_display.hpp"
#include "ui/platform/pixel_format.hpp"
#include "ui/platform/surface.hpp"

namespace quavermix::ui {

struct HeadlessDisplay {};

class Display {
 public:
  using Backend = std::variant<HeadlessDisplay, DrmDisplay, FbDisplay>;

  explicit Display(Backend backend) : backend_(std::move(backend)) {}

  void present(const Surface& surface);
  // The frame loop paces itself by a timer only when nothing on the display does.
  bool needs_timer_pacing() const;
  // Restores what the back-end changed; the display is headless afterwards.
  void close();

  const Backend& backend() const { return backend_; }

 private:
  Backend backend_;
};

struct OpenedDisplay {
  Display display;
  Surface surface;  // zero-filled, the display's size
  PixelFormat format;
};

struct DisplayPaths {
  std::string drm_card;     // /dev/dri/card0
  std::string framebuffer;  // /dev/fb0
};

inline constexpr std::size_t kHeadlessWidth = 1280;
inline constexpr std::size_t kHeadlessHeight = 720;

// Never fails: headless is the last resort. Each failed back-end is reported once.
OpenedDisplay open_display(Kernel& kernel, const DisplayPaths& paths, const Console& console);

}  // namespace quavermix::ui
