// A kernel that plays a DRM device and a framebuffer in memory, for the display back-ends'
// tests and benchmarks. Other paths are opened for real (pipes and FIFOs for input tests); for
// those only EVIOCGABS is played, from `abs_axes`.
#pragma once

#include <drm.h>
#include <drm_mode.h>
#include <linux/fb.h>
#include <linux/input.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ui/platform/device/kernel.hpp"

namespace quavermix::ui::testing {

drm_mode_modeinfo make_mode(std::uint16_t w, std::uint16_t h, std::uint32_t refresh);

struct FakeConnector {
  std::uint32_t id = 0;
  std::uint32_t connection = 1;
  std::vector<drm_mode_modeinfo> modes;
  std::uint32_t encoder_id = 0;
  std::vector<std::uint32_t> encoders;
  std::uint32_t modes_added_after_first_query = 0;  // hot-plug between the two queries
};

struct FakeEncoder {
  std::uint32_t id = 0;
  std::uint32_t crtc_id = 0;
  std::uint32_t possible_crtcs = 0;
};

struct FakeCrtc {
  std::uint32_t id = 0;
  bool mode_valid = false;
  drm_mode_modeinfo mode{};
};

struct FakeDrm {
  std::vector<FakeCrtc> crtcs;
  std::vector<FakeConnector> connectors;
  std::vector<FakeEncoder> encoders;
  std::uint32_t connectors_added_after_first_query = 0;  // their ids are 900, 901, ...
  std::int32_t pitch_padding = 0;                         // bytes beyond width * 4
  std::uint64_t size_shortfall = 0;                       // bytes less than pitch * height
  bool flip_events = true;                                // PAGE_FLIP delivers its event

  // What the device saw and holds.
  int resource_queries = 0;
  std::vector<std::uint32_t> queried_connectors;
  std::map<std::uint32_t, std::vector<std::uint8_t>> dumbs;  // handle -> memory
  std::set<std::uint32_t> fbs;
  std::vector<std::uint32_t> set_crtc_fbs;
  std::vector<std::uint32_t> flip_fbs;
  std::uint32_t shown_fb = 0;
  std::uint32_t shown_crtc = 0;
  drm_mode_modeinfo shown_mode{};
  bool event_pending = false;
  int events_read = 0;
  int poll_timeouts = 0;
  bool master = false;
  int drop_master_calls = 0;
  std::uint32_t next_handle = 1;
  std::uint32_t next_fb = 100;
};

struct FakeFb {
  fb_var_screeninfo var{};
  fb_fix_screeninfo fix{};
  std::vector<std::uint8_t> memory;
  bool accept_double_height = true;
  bool accept_depth = true;
  bool vsync = true;
  int vsync_calls = 0;
  std::vector<std::uint32_t> pans;
  std::vector<fb_var_screeninfo> puts;
};

// Sets up a framebuffer of w x h at 32 bpp with room for two pages.
FakeFb make_fb(std::uint32_t w, std::uint32_t h);

class FakeKernel final : public Kernel {
 public:
  struct Failure {
    int successes_first = 0;  // calls that still succeed before it fails
    int err = 0;
  };

  std::string drm_path = "/dev/dri/card0";
  std::string fb_path = "/dev/fb0";
  FakeDrm drm;
  FakeFb fb;
  std::map<std::string, int> open_errors;         // path -> errno
  std::map<unsigned long, Failure> failures;      // ioctl request -> failure
  std::map<unsigned long, int> interruptions;     // ioctl request -> EINTRs before it runs
  std::map<std::string, std::map<unsigned, input_absinfo>> abs_axes;  // input path -> axis -> range
  bool fail_map = false;
  std::vector<std::chrono::nanoseconds> sleeps;

  int open_fake_fds() const { return static_cast<int>(fake_fds_.size()); }
  std::size_t live_mappings() const { return mappings_.size(); }
  int calls(unsigned long request) const;

  int open(const std::string& path, int flags) override;
  void close(int fd) override;
  int ioctl(int fd, unsigned long request, void* arg) override;
  long read(int fd, void* buf, std::size_t len) override;
  int poll_readable(int fd, int timeout_ms) override;
  void* map(int fd, std::size_t len, std::uint64_t offset) override;
  void unmap(void* addr, std::size_t len) override;
  void sleep_for(std::chrono::nanoseconds duration) override { sleeps.push_back(duration); }

 private:
  int drm_ioctl(unsigned long request, void* arg);
  int fb_ioctl(unsigned long request, void* arg);

  std::map<int, std::string> fake_fds_;  // fd -> device path
  std::map<int, std::string> real_fds_;  // fd -> path, for EVIOCGABS
  std::map<void*, std::size_t> mappings_;
  std::map<unsigned long, int> counts_;
  int next_fd_ = 1000;
};

}  // namespace quavermix::ui::testing
