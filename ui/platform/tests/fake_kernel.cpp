/*
 * Stands in for the kernel calls of the display and input code so tests can script DRM and
 * framebuffer devices. Opens of drm_path and fb_path get numbered fake descriptors answered from
 * the public drm and fb state; other paths open real files. Tests inject failures through
 * open_errors, interruptions and failures, and read back what was asked from recorded lists and
 * counters. Errors come back as negative errno values.
 */
#include "ui/platform/tests/fake_kernel.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quavermix::ui::testing {
namespace {

// Turns a 64-bit pointer field of an ioctl struct into a typed pointer.
template <class T>
T* user(std::uint64_t ptr) {
  return reinterpret_cast<T*>(static_cast<std::uintptr_t>(ptr));
}

// The kernel's rule for connector lists: filled only when the whole list fits.
template <class T>
void fill_whole(const std::vector<T>& list, std::uint64_t ptr, std::uint32_t& count) {
  // The count is written back whatever happens, so a caller whose buffer was too small learns the
  // size; an empty list copies nothing. Example: three modes with a count of 2 copy none and set
  // the count to 3.
  if (count >= list.size() && !list.empty()) std::copy(list.begin(), list.end(), user<T>(ptr));
  count = static_cast<std::uint32_t>(list.size());
}

// The kernel's rule for resource lists: filled as far as there is room.
void fill_room(const std::vector<std::uint32_t>& ids, std::uint64_t ptr, std::uint32_t& count) {
  // Copies min(count, size) ids and then reports the full size: room for 1 of 3 ids copies one and
  // sets the count to 3.
  std::copy_n(ids.begin(), std::min<std::size_t>(count, ids.size()), user<std::uint32_t>(ptr));
  count = static_cast<std::uint32_t>(ids.size());
}

}  // namespace

drm_mode_modeinfo make_mode(std::uint16_t w, std::uint16_t h, std::uint32_t refresh) {
  drm_mode_modeinfo m{};
  m.hdisplay = w;
  m.vdisplay = h;
  m.vrefresh = refresh;
  std::snprintf(m.name, sizeof m.name, "%ux%u", w, h);
  return m;
}

FakeFb make_fb(std::uint32_t w, std::uint32_t h) {
  FakeFb fb;
  fb.var.xres = w;
  fb.var.yres = h;
  fb.var.xres_virtual = w;
  fb.var.yres_virtual = h;
  fb.var.bits_per_pixel = 32;
  fb.var.red.offset = 16;
  fb.var.green.offset = 8;
  fb.var.blue.offset = 0;
  fb.var.transp.offset = 24;
  fb.fix.line_length = w * 4;
  // Twice one screen, so a double-height virtual resolution fits; 640x480 gives a 2560-byte line
  // and 2,457,600 bytes.
  fb.fix.smem_len = w * 4 * h * 2;
  fb.memory.assign(fb.fix.smem_len, 0);
  return fb;
}

int FakeKernel::calls(unsigned long request) const {
  auto it = counts_.find(request);
  return it == counts_.end() ? 0 : it->second;
}

int FakeKernel::open(const std::string& path, int flags) {
  // An injected error wins even over the fake device paths.
  if (auto it = open_errors.find(path); it != open_errors.end()) return -it->second;
  if (path == drm_path || path == fb_path) {
    int fd = next_fd_++;
    fake_fds_[fd] = path;
    return fd;
  }
  // Other paths, such as input devices, open real files and are tracked apart so close and ioctl
  // know which kind they hold.
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) return -errno;
  real_fds_[fd] = path;
  return fd;
}

void FakeKernel::close(int fd) {
  if (fake_fds_.erase(fd)) return;
  // A descriptor not opened here throws instead of being closed.
  if (!real_fds_.erase(fd)) throw std::logic_error("close of an fd not opened here");
  ::close(fd);
}

int FakeKernel::ioctl(int fd, unsigned long request, void* arg) {
  // Injected interruptions are used up first and are not counted, so the retry sees the same call
  // number.
  if (auto it = interruptions.find(request); it != interruptions.end() && it->second > 0) {
    --it->second;
    return -EINTR;
  }
  // The call is counted before the failure check: successes_first of 2 lets the first two calls
  // through and fails from the third on.
  int n = counts_[request]++;
  if (auto it = failures.find(request); it != failures.end() && n >= it->second.successes_first) {
    return -it->second.err;
  }
  if (auto it = fake_fds_.find(fd); it != fake_fds_.end()) {
    return it->second == drm_path ? drm_ioctl(request, arg) : fb_ioctl(request, arg);
  }
  auto real = real_fds_.find(fd);
  if (real == real_fds_.end()) return -EBADF;
  // Real descriptors answer only EVIOCGABS for the axes configured under their path.
  for (const auto& [axis, info] : abs_axes[real->second]) {
    if (request == EVIOCGABS(axis)) {
      *static_cast<input_absinfo*>(arg) = info;
      return 0;
    }
  }
  return -ENOTTY;
}

int FakeKernel::drm_ioctl(unsigned long request, void* arg) {
  switch (request) {
    case DRM_IOCTL_SET_MASTER: drm.master = true; return 0;
    case DRM_IOCTL_DROP_MASTER:
      drm.master = false;
      ++drm.drop_master_calls;
      return 0;
    case DRM_IOCTL_MODE_GETRESOURCES: {
      auto* res = static_cast<drm_mode_card_res*>(arg);
      std::vector<std::uint32_t> crtcs, connectors, encoders;
      for (auto& c : drm.crtcs) crtcs.push_back(c.id);
      for (auto& c : drm.connectors) connectors.push_back(c.id);
      // The first query sees only the configured connectors; later ones add ids from 900 upward,
      // so a test can grow the list between a caller's count call and its fill call.
      if (drm.resource_queries++ > 0) {
        for (std::uint32_t i = 0; i < drm.connectors_added_after_first_query; ++i) connectors.push_back(900 + i);
      }
      for (auto& e : drm.encoders) encoders.push_back(e.id);
      fill_room(crtcs, res->crtc_id_ptr, res->count_crtcs);
      fill_room(connectors, res->connector_id_ptr, res->count_connectors);
      fill_room(encoders, res->encoder_id_ptr, res->count_encoders);
      return 0;
    }
    case DRM_IOCTL_MODE_GETCONNECTOR: {
      auto* c = static_cast<drm_mode_get_connector*>(arg);
      drm.queried_connectors.push_back(c->connector_id);
      auto it = std::find_if(drm.connectors.begin(), drm.connectors.end(),
                             [&](const FakeConnector& fc) { return fc.id == c->connector_id; });
      if (it == drm.connectors.end()) return -ENOENT;
      auto modes = it->modes;
      // Every query is recorded, and from the second query of the same connector the extra 640x480
      // modes appear.
      auto queries = std::count(drm.queried_connectors.begin(), drm.queried_connectors.end(), it->id);
      if (queries > 1) modes.resize(modes.size() + it->modes_added_after_first_query, make_mode(640, 480, 60));
      c->connection = it->connection;
      c->encoder_id = it->encoder_id;
      fill_whole(modes, c->modes_ptr, c->count_modes);
      fill_whole(it->encoders, c->encoders_ptr, c->count_encoders);
      c->count_props = 0;
      return 0;
    }
    case DRM_IOCTL_MODE_GETENCODER: {
      auto* e = static_cast<drm_mode_get_encoder*>(arg);
      for (auto& fe : drm.encoders) {
        if (fe.id == e->encoder_id) {
          e->crtc_id = fe.crtc_id;
          e->possible_crtcs = fe.possible_crtcs;
          return 0;
        }
      }
      return -ENOENT;
    }
    case DRM_IOCTL_MODE_GETCRTC: {
      auto* c = static_cast<drm_mode_crtc*>(arg);
      for (auto& fc : drm.crtcs) {
        if (fc.id == c->crtc_id) {
          c->mode_valid = fc.mode_valid;
          c->mode = fc.mode;
          return 0;
        }
      }
      return -ENOENT;
    }
    case DRM_IOCTL_MODE_CREATE_DUMB: {
      auto* c = static_cast<drm_mode_create_dumb*>(arg);
      c->handle = drm.next_handle++;
      // Pitch is width times bytes per pixel plus padding, and size is pitch times height less the
      // shortfall: 800 wide at 32 bpp with no padding gives 3200 and, for 480 rows, 1,536,000
      // bytes.
      c->pitch = static_cast<std::uint32_t>(static_cast<std::int64_t>(c->width) * (c->bpp / 8) + drm.pitch_padding);
      c->size = std::uint64_t{c->pitch} * c->height - drm.size_shortfall;
      drm.dumbs[c->handle].assign(c->size, 0xAA);
      return 0;
    }
    case DRM_IOCTL_MODE_ADDFB: {
      auto* f = static_cast<drm_mode_fb_cmd*>(arg);
      if (!drm.dumbs.count(f->handle)) return -ENOENT;
      f->fb_id = drm.next_fb++;
      drm.fbs.insert(f->fb_id);
      return 0;
    }
    case DRM_IOCTL_MODE_MAP_DUMB: {
      auto* m = static_cast<drm_mode_map_dumb*>(arg);
      if (!drm.dumbs.count(m->handle)) return -ENOENT;
      // The map offset is the handle shifted left by 12 bits, which map shifts back; handle 1
      // gives 4096.
      m->offset = std::uint64_t{m->handle} << 12;
      return 0;
    }
    case DRM_IOCTL_MODE_SETCRTC: {
      auto* c = static_cast<drm_mode_crtc*>(arg);
      // Only a known framebuffer shown on exactly one connector is accepted.
      if (!drm.fbs.count(c->fb_id) || c->count_connectors != 1) return -EINVAL;
      drm.set_crtc_fbs.push_back(c->fb_id);
      drm.shown_fb = c->fb_id;
      drm.shown_crtc = c->crtc_id;
      drm.shown_mode = c->mode;
      return 0;
    }
    case DRM_IOCTL_MODE_PAGE_FLIP: {
      auto* f = static_cast<drm_mode_crtc_page_flip*>(arg);
      // A flip while an event is pending fails with EBUSY; the new pending state is flip_events,
      // so with it false no completion is ever delivered.
      if (drm.event_pending) return -EBUSY;
      if (!drm.fbs.count(f->fb_id) || !(f->flags & DRM_MODE_PAGE_FLIP_EVENT)) return -EINVAL;
      drm.flip_fbs.push_back(f->fb_id);
      drm.shown_fb = f->fb_id;
      drm.event_pending = drm.flip_events;
      return 0;
    }
    case DRM_IOCTL_MODE_RMFB: drm.fbs.erase(*static_cast<unsigned int*>(arg)); return 0;
    case DRM_IOCTL_MODE_DESTROY_DUMB: drm.dumbs.erase(static_cast<drm_mode_destroy_dumb*>(arg)->handle); return 0;
    default: return -ENOTTY;
  }
}

int FakeKernel::fb_ioctl(unsigned long request, void* arg) {
  switch (request) {
    case FBIOGET_VSCREENINFO: *static_cast<fb_var_screeninfo*>(arg) = fb.var; return 0;
    case FBIOGET_FSCREENINFO: *static_cast<fb_fix_screeninfo*>(arg) = fb.fix; return 0;
    case FBIOPUT_VSCREENINFO: {
      auto want = *static_cast<fb_var_screeninfo*>(arg);
      fb.puts.push_back(want);
      // The request is recorded as asked, then the fake may keep the old virtual height or depth
      // and still report success, so a caller has to read the settings back.
      if (!fb.accept_double_height && want.yres_virtual > want.yres) want.yres_virtual = fb.var.yres_virtual;
      if (!fb.accept_depth) want.bits_per_pixel = fb.var.bits_per_pixel;
      fb.var = want;
      return 0;
    }
    case FBIOPAN_DISPLAY:
      fb.pans.push_back(static_cast<fb_var_screeninfo*>(arg)->yoffset);
      fb.var.yoffset = static_cast<fb_var_screeninfo*>(arg)->yoffset;
      return 0;
    case FBIO_WAITFORVSYNC:
      // Without vsync the wait is refused with ENOTTY and not counted.
      if (!fb.vsync) return -ENOTTY;
      ++fb.vsync_calls;
      return 0;
    default: return -ENOTTY;
  }
}

long FakeKernel::read(int fd, void* buf, std::size_t len) {
  auto it = fake_fds_.find(fd);
  if (it == fake_fds_.end()) {
    ssize_t n = ::read(fd, buf, len);
    return n < 0 ? -errno : n;
  }
  // Fake descriptors yield data only for the DRM device with a flip event pending; anything else
  // gets EAGAIN.
  if (it->second != drm_path || !drm.event_pending) return -EAGAIN;
  drm_event_vblank ev{};
  ev.base.type = DRM_EVENT_FLIP_COMPLETE;
  ev.base.length = sizeof ev;
  // A short buffer gets a truncated event; either way the pending event is consumed.
  std::size_t n = std::min(len, sizeof ev);
  std::memcpy(buf, &ev, n);
  drm.event_pending = false;
  ++drm.events_read;
  return static_cast<long>(n);
}

int FakeKernel::poll_readable(int fd, int timeout_ms) {
  auto it = fake_fds_.find(fd);
  if (it != fake_fds_.end() && it->second == drm_path && drm.event_pending) return 1;
  // Nothing waits: with no pending event the poll counts a timeout and returns at once.
  ++drm.poll_timeouts;
  return 0;
}

void* FakeKernel::map(int fd, std::size_t len, std::uint64_t offset) {
  auto it = fake_fds_.find(fd);
  if (fail_map || it == fake_fds_.end()) return nullptr;
  void* addr = nullptr;
  if (it->second == fb_path) {
    // Framebuffer maps must start at offset 0 and fit in its memory.
    if (offset != 0 || len > fb.memory.size()) return nullptr;
    addr = fb.memory.data();
  } else {
    // DRM maps find the dumb buffer from the offset MAP_DUMB handed out.
    auto dumb = drm.dumbs.find(static_cast<std::uint32_t>(offset >> 12));
    if (dumb == drm.dumbs.end() || len > dumb->second.size()) return nullptr;
    addr = dumb->second.data();
  }
  mappings_[addr] = len;
  return addr;
}

void FakeKernel::unmap(void* addr, std::size_t len) {
  auto it = mappings_.find(addr);
  // An unknown address or a different length throws.
  if (it == mappings_.end() || it->second != len) throw std::logic_error("unmap of a mapping not made here");
  mappings_.erase(it);
}

}  // namespace quavermix::ui::testing
