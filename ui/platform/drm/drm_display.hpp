// The DRM/KMS back-end: two dumb buffers on the first connected output, shown alternately by
// page flips whose completion paces the frame loop.
#pragma once

#include <drm.h>
#include <drm_mode.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/result.hpp"
#include "ui/platform/console.hpp"
#include "ui/platform/device/device_handle.hpp"
#include "ui/platform/device/kernel.hpp"
#include "ui/platform/surface.hpp"

namespace quavermix::ui {

struct DrmBuffer {
  DeviceMapping map;
  std::uint64_t size = 0;
  std::uint32_t handle = 0;  // 0: not created (the kernel never hands out 0)
  std::uint32_t fb_id = 0;   // 0: not added
};

class DrmDisplay {
 public:
  // Every failure is released and closed before the error comes back.
  static Result<DrmDisplay> open(Kernel& kernel, const std::string& path, const Console& console);

  DrmDisplay(DrmDisplay&&) noexcept = default;
  DrmDisplay& operator=(DrmDisplay&&) = delete;
  ~DrmDisplay() { close(); }

  void present(const Surface& surface);
  Status set_crtc(std::size_t index);
  void wait_flip();
  // Frees the buffers and drops master; the mode from before start-up is not set back.
  void close();

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint32_t pitch() const { return pitch_; }
  std::uint32_t crtc_id() const { return crtc_id_; }
  std::uint32_t connector_id() const { return connector_id_; }
  std::size_t front() const { return front_; }
  bool flip_pending() const { return flip_pending_; }

 private:
  DrmDisplay(Kernel& kernel, DeviceFd fd, const Console& console) : kernel_(&kernel), fd_(std::move(fd)), console_(&console) {}
  Status create_buffer(std::size_t index);

  Kernel* kernel_;
  DeviceFd fd_;
  const Console* console_;
  std::uint32_t connector_id_ = 0;
  std::uint32_t crtc_id_ = 0;
  drm_mode_modeinfo mode_{};
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t pitch_ = 0;
  std::array<DrmBuffer, 2> buffers_;
  std::size_t front_ = 0;
  bool flip_pending_ = false;
};

// How long a flip event is waited for before the frame goes on without it.
inline constexpr int kFlipWaitTimeoutMs = 100;

}  // namespace quavermix::ui
