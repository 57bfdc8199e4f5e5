/*
 * Opens a DRM/KMS card and shows frames through two dumb buffers. open queries the card's
 * resources, takes the first connected connector with modes and an encoder that can reach a CRTC,
 * and keeps the mode already lit on that CRTC. It then creates, adds and maps both buffers and
 * shows buffer 0 with SETCRTC. present copies a surface into the off-screen buffer and page-flips
 * to it, waiting for the flip event; a failed flip falls back to SETCRTC and a 16 ms sleep. Every
 * request goes through Kernel, which returns a negated errno on failure, and interrupted requests
 * are sent again.
 */
#include "ui/platform/drm/drm_display.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "common/files.hpp"

namespace quavermix::ui {
namespace {

// Bound on what one count reported by the kernel can make us allocate.
constexpr std::uint32_t kMaxListed = 1024;

// Kernel returns a negated errno, so -EINTR means the request was interrupted; it is resent with
// the same argument.
int drm_ioctl(Kernel& kernel, int fd, unsigned long request, void* arg) {
  int r;
  do {
    r = kernel.ioctl(fd, request, arg);
  } while (r == -EINTR);
  return r;
}

// r is a negated errno, giving messages such as "GETRESOURCES: Permission denied".
Error ioctl_error(const char* step, int r) { return Error{fmt::format("{}: {}", step, errno_text(-r))}; }

// The kernel's list structs take a user pointer as a 64-bit integer; here that is the vector's
// storage.
template <class T>
std::uint64_t user_ptr(std::vector<T>& v) {
  return reinterpret_cast<std::uintptr_t>(v.data());
}

// Shrinks the vector to the count the kernel returned when that count is smaller and never grows
// it, so only written entries remain.
template <class T>
void keep_written(std::vector<T>& v, std::uint32_t reported) {
  v.resize(std::min<std::size_t>(v.size(), reported));
}

struct Resources {
  std::vector<std::uint32_t> crtcs;
  std::vector<std::uint32_t> connectors;
  std::vector<std::uint32_t> encoders;
};

// Two queries are made. The first, with zero counts and no lists, only learns the counts. The
// second passes lists of that size, each capped at kMaxListed, for the kernel to fill.
Result<Resources> get_resources(Kernel& kernel, int fd) {
  drm_mode_card_res counts{};
  if (int r = drm_ioctl(kernel, fd, DRM_IOCTL_MODE_GETRESOURCES, &counts); r < 0) {
    return ioctl_error("GETRESOURCES", r);
  }
  Resources res;
  res.crtcs.resize(std::min(counts.count_crtcs, kMaxListed));
  res.connectors.resize(std::min(counts.count_connectors, kMaxListed));
  res.encoders.resize(std::min(counts.count_encoders, kMaxListed));
  drm_mode_card_res lists{};
  lists.crtc_id_ptr = user_ptr(res.crtcs);
  lists.count_crtcs = static_cast<std::uint32_t>(res.crtcs.size());
  lists.connector_id_ptr = user_ptr(res.connectors);
  lists.count_connectors = static_cast<std::uint32_t>(res.connectors.size());
  lists.encoder_id_ptr = user_ptr(res.encoders);
  lists.count_encoders = static_cast<std::uint32_t>(res.encoders.size());
  if (int r = drm_ioctl(kernel, fd, DRM_IOCTL_MODE_GETRESOURCES, &lists); r < 0) {
    return ioctl_error("GETRESOURCES", r);
  }
  // The counts come back as the kernel's own, which may have grown since the first call
  // (hot-plug); only the entries we made room for were written.
  keep_written(res.crtcs, lists.count_crtcs);
  keep_written(res.connectors, lists.count_connectors);
  keep_written(res.encoders, lists.count_encoders);
  return res;
}

struct Output {
  std::uint32_t connector_id = 0;
  std::uint32_t crtc_id = 0;
  std::vector<drm_mode_modeinfo> modes;
};

// An encoder already driving a CRTC keeps it. Otherwise bit i of possible_crtcs stands for
// crtcs[i] and the lowest set bit wins: for crtcs {10, 11, 12} and 0b100 the answer is 12. Bits
// past the listed CRTCs or past bit 31 are ignored, and a failed GETENCODER gives nothing.
std::optional<std::uint32_t> crtc_for_encoder(Kernel& kernel, int fd, std::uint32_t encoder_id,
                                              const std::vector<std::uint32_t>& crtcs) {
  drm_mode_get_encoder enc{};
  enc.encoder_id = encoder_id;
  if (drm_ioctl(kernel, fd, DRM_IOCTL_MODE_GETENCODER, &enc) < 0) return std::nullopt;
  if (enc.crtc_id != 0) return enc.crtc_id;
  for (std::size_t i = 0; i < crtcs.size() && i < 32; ++i) {
    if (enc.possible_crtcs & (1u << i)) return crtcs[i];
  }
  return std::nullopt;
}

// Each connector is queried twice, counts first and lists second. The first connector that is
// connected, has modes and has an encoder reaching a CRTC is returned; any failure only moves on
// to the next connector.
std::optional<Output> choose_output(Kernel& kernel, int fd, const Resources& res) {
  for (std::uint32_t connector_id : res.connectors) {
    drm_mode_get_connector counts{};
    counts.connector_id = connector_id;
    if (drm_ioctl(kernel, fd, DRM_IOCTL_MODE_GETCONNECTOR, &counts) < 0) continue;
    // Only a connection value of 1 counts as connected; any other value, or zero modes, skips the
    // connector.
    if (counts.connection != 1 || counts.count_modes < 1) continue;

    Output out{connector_id, 0, std::vector<drm_mode_modeinfo>(std::min(counts.count_modes, kMaxListed))};
    std::vector<std::uint32_t> encoders(std::min(counts.count_encoders, kMaxListed));
    drm_mode_get_connector lists{};
    lists.connector_id = connector_id;
    lists.modes_ptr = user_ptr(out.modes);
    lists.count_modes = static_cast<std::uint32_t>(out.modes.size());
    lists.encoders_ptr = user_ptr(encoders);
    lists.count_encoders = static_cast<std::uint32_t>(encoders.size());
    if (drm_ioctl(kernel, fd, DRM_IOCTL_MODE_GETCONNECTOR, &lists) < 0) continue;
    // The kernel fills a list only when it fits whole; a list that grew in between was not
    // written at all, so the connector is taken as changed under us.
    if (lists.count_modes > out.modes.size() || lists.count_encoders > encoders.size()) continue;
    keep_written(out.modes, lists.count_modes);
    keep_written(encoders, lists.count_encoders);
    // The list can be empty if the kernel now reports zero modes; choose_mode relies on at least
    // one mode.
    if (out.modes.empty()) continue;

    // The connector's current encoder is tried before the listed ones, and zero ids are left out.
    std::vector<std::uint32_t> candidates;
    if (lists.encoder_id != 0) candidates.push_back(lists.encoder_id);
    for (std::uint32_t id : encoders) {
      if (id != 0) candidates.push_back(id);
    }
    for (std::uint32_t encoder_id : candidates) {
      if (auto crtc = crtc_for_encoder(kernel, fd, encoder_id, res.crtcs)) {
        out.crtc_id = *crtc;
        return out;
      }
    }
  }
  return std::nullopt;
}

// Whatever mode is on screen stays; an unlit CRTC gets the connector's first mode.
drm_mode_modeinfo choose_mode(Kernel& kernel, int fd, const Output& out) {
  drm_mode_crtc crtc{};
  crtc.crtc_id = out.crtc_id;
  // A failed GETCRTC is treated the same as an unlit CRTC.
  if (drm_ioctl(kernel, fd, DRM_IOCTL_MODE_GETCRTC, &crtc) >= 0 && crtc.mode_valid != 0) return crtc.mode;
  return out.modes.front();
}

}  // namespace

// The fd is wrapped in DeviceFd at once, so an early return closes it. Once the DrmDisplay exists,
// a later failure runs its destructor's close, which also frees buffers and drops master.
Result<DrmDisplay> DrmDisplay::open(Kernel& kernel, const std::string& path, const Console& console) {
  int fd = kernel.open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return Error{fmt::format("open {}: {}", path, errno_text(-fd))};
  DeviceFd device(kernel, fd);
  // A device that refuses master may still let us set modes.
  kernel.ioctl(fd, DRM_IOCTL_SET_MASTER, nullptr);

  auto res = get_resources(kernel, fd);
  if (!res) return Error{res.error()};
  auto out = choose_output(kernel, fd, *res);
  if (!out) return Error{"no connected DRM output"};

  DrmDisplay d(kernel, std::move(device), console);
  d.connector_id_ = out->connector_id;
  d.crtc_id_ = out->crtc_id;
  d.mode_ = choose_mode(kernel, fd, *out);
  // The buffers and every copy into them use the mode's visible size.
  d.width_ = d.mode_.hdisplay;
  d.height_ = d.mode_.vdisplay;
  // Both buffers are made before anything is shown; if either fails, the destructor releases
  // whatever already exists.
  for (std::size_t i = 0; i < d.buffers_.size(); ++i) {
    if (auto st = d.create_buffer(i); !st) return Error{st.error()};
  }
  // Buffer 0 goes on screen first, so front_ starts at 0 and the first present draws into buffer
  // 1.
  if (auto st = d.set_crtc(0); !st) return Error{st.error()};
  console.line(fmt::format("drm: crtc {} connector {} mode {}x{}@{} pitch {}", d.crtc_id_, d.connector_id_,
                           d.mode_.hdisplay, d.mode_.vdisplay, d.mode_.vrefresh, d.pitch_));
  return d;
}

// Creates a 32 bpp dumb buffer, registers it as a framebuffer, maps it and zero-fills it. handle
// and size are stored before the checks so close can destroy the buffer after any later failure.
Status DrmDisplay::create_buffer(std::size_t index) {
  DrmBuffer& buf = buffers_[index];
  int fd = fd_.get();
  drm_mode_create_dumb create{};
  create.height = height_;
  create.width = width_;
  create.bpp = 32;
  if (int r = drm_ioctl(*kernel_, fd, DRM_IOCTL_MODE_CREATE_DUMB, &create); r < 0) {
    return ioctl_error("CREATE_DUMB", r);
  }
  buf.handle = create.handle;
  buf.size = create.size;
  // Every frame is copied in at this pitch: a buffer that cannot hold the mode is refused.
  if (std::uint64_t{create.pitch} < std::uint64_t{width_} * 4 ||
      create.size < std::uint64_t{create.pitch} * height_ || (index > 0 && create.pitch != pitch_)) {
    return Error{fmt::format("CREATE_DUMB: buffer of {} bytes at pitch {} does not hold {}x{}", create.size,
                             create.pitch, width_, height_)};
  }
  pitch_ = create.pitch;

  drm_mode_fb_cmd fb{};
  fb.width = width_;
  fb.height = height_;
  fb.pitch = create.pitch;
  fb.bpp = 32;
  // 32 bits per pixel at depth 24 leaves the fourth byte of each pixel unused, as in XRGB.
  fb.depth = 24;
  fb.handle = create.handle;
  if (int r = drm_ioctl(*kernel_, fd, DRM_IOCTL_MODE_ADDFB, &fb); r < 0) return ioctl_error("ADDFB", r);
  buf.fb_id = fb.fb_id;

  drm_mode_map_dumb map{};
  map.handle = create.handle;
  if (int r = drm_ioctl(*kernel_, fd, DRM_IOCTL_MODE_MAP_DUMB, &map); r < 0) return ioctl_error("MAP_DUMB", r);
  // MAP_DUMB only returns an offset; mapping the card fd at that offset gives the memory, which
  // DeviceMapping owns from here on.
  void* addr = kernel_->map(fd, create.size, map.offset);
  if (!addr) return Error{"mmap dumb buffer failed"};
  buf.map = DeviceMapping(*kernel_, addr, create.size);
  std::memset(addr, 0, create.size);
  return ok_status();
}

// The kernel reads the connector id through the address of a local during the call. front_ changes
// only when SETCRTC succeeds.
Status DrmDisplay::set_crtc(std::size_t index) {
  std::uint32_t connector = connector_id_;
  drm_mode_crtc crtc{};
  crtc.set_connectors_ptr = reinterpret_cast<std::uintptr_t>(&connector);
  crtc.count_connectors = 1;
  crtc.crtc_id = crtc_id_;
  crtc.fb_id = buffers_[index].fb_id;
  crtc.mode_valid = 1;
  crtc.mode = mode_;
  if (int r = drm_ioctl(*kernel_, fd_.get(), DRM_IOCTL_MODE_SETCRTC, &crtc); r < 0) return ioctl_error("SETCRTC", r);
  front_ = index;
  return ok_status();
}

// Reading the card fd consumes the flip event, taking up to 256 bytes of events in one read.
// flip_pending_ is cleared whatever the poll or read returns.
void DrmDisplay::wait_flip() {
  if (!flip_pending_) return;
  // A flip event that never comes must not hang the UI: after the time-out the frame goes on as
  // after any read.
  int ready;
  do {
    ready = kernel_->poll_readable(fd_.get(), kFlipWaitTimeoutMs);
  } while (ready == -EINTR);
  if (ready > 0) {
    char event[256];
    long n;
    do {
      n = kernel_->read(fd_.get(), event, sizeof event);
    } while (n == -EINTR);
  }
  flip_pending_ = false;
}

// Any earlier flip is waited out first, so the back buffer is no longer being scanned out when it
// is written.
void DrmDisplay::present(const Surface& surface) {
  wait_flip();
  // front_ ^ 1 swaps 0 and 1.
  std::size_t back = front_ ^ 1;
  DrmBuffer& buf = buffers_[back];
  // Only the overlap of surface and mode is copied. Rows are written at the buffer's pitch and
  // read at surface.width × 4 bytes: a 1280-wide surface copied into a buffer of pitch 5184 writes
  // 5120 bytes per row and leaves 64 untouched.
  std::size_t rows = std::min<std::size_t>(height_, surface.height);
  std::size_t row_bytes = std::min<std::size_t>(width_, surface.width) * 4;
  std::uint8_t* dst = buf.map.bytes().data();
  const auto* src = reinterpret_cast<const std::uint8_t*>(surface.pixels.data());
  for (std::size_t y = 0; y < rows; ++y) {
    std::memcpy(dst + y * pitch_, src + y * surface.width * 4, row_bytes);
  }

  drm_mode_crtc_page_flip flip{};
  flip.crtc_id = crtc_id_;
  flip.fb_id = buf.fb_id;
  flip.flags = DRM_MODE_PAGE_FLIP_EVENT;
  // DRM_MODE_PAGE_FLIP_EVENT asks for an event on the card fd when the flip lands; wait_flip reads
  // that event.
  int r = drm_ioctl(*kernel_, fd_.get(), DRM_IOCTL_MODE_PAGE_FLIP, &flip);
  if (r >= 0) {
    front_ = back;
    flip_pending_ = true;
    wait_flip();  // the flip paces the frame loop
    return;
  }
  // Nothing remembers the failure: the next frame tries PAGE_FLIP again.
  console_->warn(fmt::format("PAGE_FLIP failed ({}), using SETCRTC", errno_text(-r)));
  // On success set_crtc makes back the front buffer; on failure the warning is printed and front_
  // stays as it was.
  if (auto st = set_crtc(back); !st) console_->warn(st.error());
  // With no flip event to wait on, this 16 ms sleep paces the frame loop.
  kernel_->sleep_for(std::chrono::milliseconds(16));
}

// A second call returns at once because fd_ is reset at the end of the first.
void DrmDisplay::close() {
  if (!fd_) return;
  // A pending flip is waited out before its buffer is freed.
  wait_flip();
  int fd = fd_.get();
  for (DrmBuffer& buf : buffers_) {
    // Each buffer is unmapped before its framebuffer is removed and its dumb handle destroyed.
    // Zero ids mark steps that were never done, so a half-built buffer is released only as far as
    // it got.
    buf.map.reset();
    if (buf.fb_id != 0) {
      unsigned int fb_id = buf.fb_id;
      drm_ioctl(*kernel_, fd, DRM_IOCTL_MODE_RMFB, &fb_id);
      buf.fb_id = 0;
    }
    if (buf.handle != 0) {
      drm_mode_destroy_dumb destroy{};
      destroy.handle = buf.handle;
      drm_ioctl(*kernel_, fd, DRM_IOCTL_MODE_DESTROY_DUMB, &destroy);
      buf.handle = 0;
    }
  }
  // The result of DROP_MASTER is ignored, as SET_MASTER's is in open.
  kernel_->ioctl(fd, DRM_IOCTL_DROP_MASTER, nullptr);
  fd_.reset();
}

}  // namespace quavermix::ui
