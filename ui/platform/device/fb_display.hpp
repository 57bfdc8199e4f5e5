// The framebuffer back-end: /dev/fb0 mapped, two pages panned alternately when the driver gives
// room for them, paced by vertical sync while the driver supports it. At exit the launcher's
// picture and screen settings are put back.
#pragma once

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "ui/platform/console.hpp"
#include "ui/platform/device/device_handle.hpp"
#include "ui/platform/device/kernel.hpp"
#include "ui/platform/pixel_format.hpp"
#include "ui/platform/surface.hpp"

namespace quavermix::ui {

struct FbGeometry {
  std::uint64_t stride = 0;   // bytes per row
  std::uint64_t page = 0;     // bytes of one screen
  std::uint64_t map_len = 0;  // bytes mapped
  unsigned pages = 1;
};

// Refuses a layout under which copying one screen (or two, when panning) could write outside
// the mapping.
Result<FbGeometry> fb_geometry(const fb_var_screeninfo& var, const fb_fix_screeninfo& fix);

PixelFormat fb_pixel_format(const fb_var_screeninfo& var);

class FbDisplay {
 public:
  static Result<FbDisplay> open(Kernel& kernel, const std::string& path, const Console& console);

  FbDisplay(FbDisplay&&) noexcept = default;
  FbDisplay& operator=(FbDisplay&&) = delete;
  ~FbDisplay() { close(); }

  void present(const Surface& surface);
  void wait_vsync();
  // Puts back the saved picture and screen settings.
  void close();

  std::uint32_t width() const { return var_.xres; }
  std::uint32_t height() const { return var_.yres; }
  PixelFormat format() const { return fb_pixel_format(var_); }
  const FbGeometry& geometry() const { return geo_; }
  unsigned front() const { return front_; }
  bool vsync_ok() const { return vsync_ok_; }

 private:
  FbDisplay(Kernel& kernel, DeviceFd fd, const Console& console) : kernel_(&kernel), fd_(std::move(fd)), console_(&console) {}

  Kernel* kernel_;
  DeviceFd fd_;
  const Console* console_;
  fb_var_screeninfo saved_var_{};
  fb_var_screeninfo var_{};
  FbGeometry geo_;
  DeviceMapping map_;
  unsigned front_ = 0;
  bool vsync_ok_ = true;
  std::vector<std::uint8_t> saved_picture_;
};

}  // namespace quavermix::ui
