/*
 * Opens the framebuffer and asks the driver for a 32-bit screen with twice the visible height,
 * then reads back what the driver actually granted. It derives the geometry from that answer
 * through fb_geometry and only then maps the memory. open also saves the launcher's settings and
 * its visible page, and close puts both back. present writes a Surface into the back page and pans
 * when there are two pages; with one page it writes into the visible page just after vsync.
 * wait_vsync turns itself off for good after its first failure.
 */
#include "ui/platform/device/fb_display.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "common/files.hpp"

namespace quavermix::ui {

Result<FbGeometry> fb_geometry(const fb_var_screeninfo& var, const fb_fix_screeninfo& fix) {
  FbGeometry g;
  // The fallbacks assume 4 bytes per pixel: 640 wide with no line_length gives a stride of 2560,
  // and with no smem_len the mapping length becomes stride times virtual height.
  g.stride = fix.line_length != 0 ? fix.line_length : std::uint64_t{var.xres} * 4;
  g.page = g.stride * var.yres;
  g.map_len = fix.smem_len != 0 ? fix.smem_len : g.stride * var.yres_virtual;
  if (var.xres == 0 || var.yres == 0) {
    return Error{fmt::format("framebuffer reports an empty screen {}x{}", var.xres, var.yres)};
  }
  // Padded rows pass this check (2688 against 640 * 4 = 2560), but a stride too short for one row
  // of pixels would make the copy spill into the next row.
  if (g.stride < std::uint64_t{var.xres} * 4) {
    return Error{fmt::format("framebuffer stride {} is shorter than {} pixels", g.stride, var.xres)};
  }
  if (g.map_len < g.page) {
    return Error{fmt::format("framebuffer memory of {} bytes is smaller than one screen ({} bytes)", g.map_len, g.page)};
  }
  // Both conditions must hold. With memory for 2560 * 960 bytes but a virtual height of 480, only
  // one page is used, because panning to row 480 would leave the virtual screen.
  g.pages = g.map_len >= 2 * g.page && var.yres_virtual >= 2 * std::uint64_t{var.yres} ? 2 : 1;
  return g;
}

PixelFormat fb_pixel_format(const fb_var_screeninfo& var) {
  // Only red at bit 0 with blue at bit 16 counts as XBGR; every other layout, including all
  // offsets zero, is treated as XRGB.
  return var.red.offset == 0 && var.blue.offset == 16 ? kFormatXbgr : kFormatXrgb;
}

Result<FbDisplay> FbDisplay::open(Kernel& kernel, const std::string& path, const Console& console) {
  int fd = kernel.open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return Error{fmt::format("open {}: {}", path, errno_text(-fd))};
  FbDisplay d(kernel, DeviceFd(kernel, fd), console);
  // Until the mapping exists, a failure must put the launcher's settings back itself.
  auto give_up = [&](std::string text) {
    kernel.ioctl(fd, FBIOPUT_VSCREENINFO, &d.saved_var_);
    return Error{std::move(text)};
  };

  // This first query fills saved_var_ directly and nothing has been changed yet, so a failure here
  // returns without putting anything back.
  if (kernel.ioctl(fd, FBIOGET_VSCREENINFO, &d.saved_var_) < 0) return Error{"FBIOGET_VSCREENINFO failed"};
  fb_var_screeninfo want = d.saved_var_;
  want.xres_virtual = want.xres;
  want.yres_virtual = want.yres * 2;
  want.xoffset = 0;
  want.yoffset = 0;
  want.bits_per_pixel = 32;
  want.activate = FB_ACTIVATE_NOW;
  // Everything below uses the settings read back into var_, never `want`, so a partial refusal is
  // harmless as long as the checks that follow pass.
  kernel.ioctl(fd, FBIOPUT_VSCREENINFO, &want);  // the driver may refuse any part of it

  fb_fix_screeninfo fix{};
  if (kernel.ioctl(fd, FBIOGET_VSCREENINFO, &d.var_) < 0 || kernel.ioctl(fd, FBIOGET_FSCREENINFO, &fix) < 0) {
    return give_up("FBIOGET_*SCREENINFO failed");
  }
  if (d.var_.bits_per_pixel != 32) return give_up(fmt::format("unsupported depth {}bpp", d.var_.bits_per_pixel));
  auto geo = fb_geometry(d.var_, fix);
  if (!geo) return give_up(geo.error());
  d.geo_ = *geo;

  // One mapping from offset 0 covers both pages. If an Error is returned above, d is dropped and
  // its destructor closes the descriptor.
  void* addr = kernel.map(fd, d.geo_.map_len, 0);
  if (!addr) return give_up("mmap /dev/fb0 failed");
  d.map_ = DeviceMapping(kernel, addr, d.geo_.map_len);

  // The picture the launcher left on screen, to show again at exit.
  std::uint64_t offset = std::min(d.geo_.map_len - d.geo_.page, d.geo_.stride * d.saved_var_.yoffset);
  // The offset is clamped so that one full page always fits inside the mapping. With yoffset 480
  // and stride 2560 it is 1228800, which is exactly the start of the second page.
  auto bytes = d.map_.bytes().subspan(offset, d.geo_.page);
  d.saved_picture_.assign(bytes.begin(), bytes.end());

  const auto& v = d.var_;
  console.line(fmt::format("fb0: {}x{} virt {}x{} stride {} pages {} rgba-offsets {}/{}/{}/{}", v.xres, v.yres,
                           v.xres_virtual, v.yres_virtual, d.geo_.stride, d.geo_.pages, v.red.offset,
                           v.green.offset, v.blue.offset, v.transp.offset));
  // The move empties the local d's descriptor and mapping, so when the local's destructor runs,
  // close returns at its first check.
  return d;
}

void FbDisplay::wait_vsync() {
  if (!vsync_ok_) return;
  std::uint32_t arg = 0;
  // After the first failure the warning is never printed again, and later calls return at the top
  // without trying the ioctl.
  if (kernel_->ioctl(fd_.get(), FBIO_WAITFORVSYNC, &arg) < 0) {
    console_->warn("FBIO_WAITFORVSYNC unsupported, using timer pacing");
    vsync_ok_ = false;
  }
}

void FbDisplay::present(const Surface& surface) {
  // The back page is the one not being shown; with one page, writing goes to page 0, the visible
  // one.
  unsigned back = geo_.pages == 2 ? front_ ^ 1 : 0;
  if (geo_.pages == 1) wait_vsync();  // copy right after the retrace to limit tearing

  std::size_t rows = std::min<std::size_t>(surface.height, var_.yres);
  std::size_t row_bytes = std::min<std::size_t>(surface.width, var_.xres) * 4;
  // Page 1 starts at rows * stride, for example 480 * 2560 = 1228800.
  std::uint8_t* dst = map_.bytes().data() + back * rows * geo_.stride;
  const auto* src = reinterpret_cast<const std::uint8_t*>(surface.pixels.data());
  // A single copy is used only when neither side has row padding. Otherwise each row is copied
  // alone, cut to the narrower of surface and screen.
  if (geo_.stride == row_bytes && row_bytes == surface.width * 4) {
    std::memcpy(dst, src, row_bytes * rows);
  } else {
    for (std::size_t y = 0; y < rows; ++y) std::memcpy(dst + y * geo_.stride, src + y * surface.width * 4, row_bytes);
  }

  if (geo_.pages == 2) {
    wait_vsync();
    fb_var_screeninfo pan = var_;
    pan.xoffset = 0;
    // Panning to row back * rows shows the page just written; front_ then follows it, so the next
    // frame goes to the other page.
    pan.yoffset = static_cast<std::uint32_t>(back * rows);
    kernel_->ioctl(fd_.get(), FBIOPAN_DISPLAY, &pan);
    front_ = back;
  }
}

void FbDisplay::close() {
  if (!fd_) return;
  if (map_) {
    // This is the same clamped offset as in open, so the launcher's picture goes back to the rows
    // it was taken from.
    std::uint64_t offset =
        std::min<std::uint64_t>(geo_.map_len - saved_picture_.size(), geo_.stride * saved_var_.yoffset);
    std::memcpy(map_.bytes().data() + offset, saved_picture_.data(), saved_picture_.size());
    // Restoring the saved settings, yoffset included, also pans the display back to the launcher's
    // page.
    kernel_->ioctl(fd_.get(), FBIOPUT_VSCREENINFO, &saved_var_);
    map_.reset();
  }
  // Once the descriptor is released, a later close, such as the one in the destructor, does
  // nothing.
  fd_.reset();
}

}  // namespace quavermix::ui
