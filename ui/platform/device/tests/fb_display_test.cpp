/*
 * Tests the framebuffer back-end against FakeKernel. Table cases cover fb_geometry and
 * fb_pixel_format. The remaining tests open FbDisplay on a fake 640x480 device and check the
 * layout report, page flipping, padded single-page copies, the fallback when vsync is missing and
 * the restore on close. Every set-up failure is also checked: descriptors and mappings must be
 * released, and once settings had been requested, the saved settings must be put back last.
 */
#include "ui/platform/device/fb_display.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "ui/platform/tests/fake_kernel.hpp"

namespace quavermix::ui {
namespace {

using testing::FakeKernel;

// pages 0 marks a layout that must be refused; stride and map_len are checked only for accepted
// layouts.
struct GeometryCase {
  const char* name;
  std::uint32_t xres, yres, yres_virtual, line_length, smem_len;
  std::uint64_t stride, map_len;
  unsigned pages;  // 0: refused
};
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class FbGeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(FbGeometryTest, StrideMapAndPages) {
  const auto& c = GetParam();
  fb_var_screeninfo var{};
  var.xres = c.xres;
  var.yres = c.yres;
  var.yres_virtual = c.yres_virtual;
  fb_fix_screeninfo fix{};
  fix.line_length = c.line_length;
  fix.smem_len = c.smem_len;
  auto g = fb_geometry(var, fix);
  if (c.pages == 0) {
    EXPECT_FALSE(g);
    return;
  }
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ(g->stride, c.stride);
  EXPECT_EQ(g->map_len, c.map_len);
  EXPECT_EQ(g->pages, c.pages);
}

// In NoLineLengthNoSmemLen the stride is derived as 640 * 4 = 2560 and the mapping as 2560 * 960.
// In ZeroVirtualHeightNoSmemLen the derived mapping is 0, which is shorter than one page, so that
// layout is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, FbGeometryTest,
    ::testing::Values(
        GeometryCase{"TwoPages", 640, 480, 960, 2560, 2560 * 960, 2560, 2560 * 960, 2},
        GeometryCase{"DoubleHeightRefused", 640, 480, 480, 2560, 2560 * 960, 2560, 2560 * 960, 1},
        GeometryCase{"MemoryForOnePage", 640, 480, 960, 2560, 2560 * 480, 2560, 2560 * 480, 1},
        GeometryCase{"NoLineLengthNoSmemLen", 640, 480, 960, 0, 0, 2560, 2560 * 960, 2},
        GeometryCase{"PaddedRows", 640, 480, 480, 2688, 2688 * 480, 2688, 2688 * 480, 1},
        GeometryCase{"MemoryShortOfOneScreen", 640, 480, 960, 2560, 2560 * 480 - 1, 0, 0, 0},
        GeometryCase{"StrideShorterThanARow", 640, 480, 480, 2000, 2560 * 480, 0, 0, 0},
        GeometryCase{"ZeroHeight", 640, 0, 0, 2560, 0, 0, 0, 0},
        GeometryCase{"ZeroVirtualHeightNoSmemLen", 640, 480, 0, 0, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FbPixelFormat, RedAndBlueOffsetsDecide) {
  struct {
    std::uint32_t red, blue;
    PixelFormat want;
  } cases[] = {{0, 16, kFormatXbgr}, {16, 0, kFormatXrgb}, {8, 16, kFormatXrgb}, {0, 0, kFormatXrgb}};
  for (const auto& c : cases) {
    fb_var_screeninfo var{};
    var.red.offset = c.red;
    var.blue.offset = c.blue;
    EXPECT_EQ(fb_pixel_format(var), c.want) << c.red << "/" << c.blue;
  }
}

class FbDisplayTest : public ::testing::Test {
 protected:
  FbDisplayTest() { kernel.fb = testing::make_fb(640, 480); }

  Result<FbDisplay> open() { return FbDisplay::open(kernel, "/dev/fb0", console); }

  // Reads the 32-bit pixel at a byte offset of the fake memory, in host byte order.
  std::uint32_t pixel_at(std::uint64_t offset) const {
    std::uint32_t px;
    std::memcpy(&px, kernel.fb.memory.data() + offset, 4);
    return px;
  }

  FakeKernel kernel;
  std::ostringstream out, err;
  Console console{&out, &err};
};

TEST_F(FbDisplayTest, AsksForTwoPagesAndReportsTheLayout) {
  auto d = open();
  ASSERT_TRUE(d) << d.error();
  // The expected line shows the fake granting the double-height request by default; the stride
  // 2560 is 640 * 4.
  EXPECT_EQ(out.str(), "fb0: 640x480 virt 640x960 stride 2560 pages 2 rgba-offsets 16/8/0/24\n");
  ASSERT_EQ(kernel.fb.puts.size(), 1u);
  EXPECT_EQ(kernel.fb.puts[0].yres_virtual, 960u);
  EXPECT_EQ(kernel.fb.puts[0].bits_per_pixel, 32u);
  EXPECT_EQ(d->width(), 640u);
  EXPECT_EQ(d->height(), 480u);
}

TEST_F(FbDisplayTest, TwoPagesArePannedAlternately) {
  auto d = open();
  ASSERT_TRUE(d);
  Surface s(640, 480);
  for (int frame = 0; frame < 3; ++frame) {
    s.at(3, 2) = 0xFF000010u + frame;
    d->present(s);
    // front starts at 0, so the first frame goes to page 1 and the pages alternate from there.
    unsigned page = frame % 2 == 0 ? 1 : 0;
    EXPECT_EQ(d->front(), page);
    // The byte offset of the pixel is page * 480 * 2560, plus row 2 * 2560, plus column 3 * 4.
    EXPECT_EQ(pixel_at(page * 480 * 2560 + 2 * 2560 + 3 * 4), 0xFF000010u + frame);
  }
  EXPECT_EQ(kernel.fb.pans, (std::vector<std::uint32_t>{480, 0, 480}));
  // With two pages, each present waits for vsync exactly once, just before it pans.
  EXPECT_EQ(kernel.fb.vsync_calls, 3);
}

TEST_F(FbDisplayTest, OnePageWithPaddedRowsIsCopiedRowByRowWithoutPanning) {
  kernel.fb.accept_double_height = false;
  kernel.fb.fix.line_length = 2688;
  kernel.fb.fix.smem_len = 2688 * 480;
  kernel.fb.memory.assign(2688 * 480, 0);
  auto d = open();
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->geometry().pages, 1u);
  Surface s(640, 480);
  s.at(639, 479) = 0xFF123456u;
  s.at(0, 1) = 0xFF654321u;
  d->present(s);
  d->present(s);
  // The offset 479 * 2688 proves the copy used the padded stride and not the 2560 bytes of a
  // surface row.
  EXPECT_EQ(pixel_at(479 * 2688 + 639 * 4), 0xFF123456u);
  EXPECT_EQ(pixel_at(2688), 0xFF654321u);
  EXPECT_TRUE(kernel.fb.pans.empty());
  EXPECT_EQ(d->front(), 0u);
}

TEST_F(FbDisplayTest, MissingVsyncIsReportedOnceAndSwitchesToTimerPacing) {
  kernel.fb.vsync = false;
  auto d = open();
  ASSERT_TRUE(d);
  // vsync is only assumed to work until the first present tries it.
  EXPECT_TRUE(d->vsync_ok());
  Surface s(640, 480);
  for (int i = 0; i < 3; ++i) d->present(s);
  EXPECT_EQ(err.str(), "FBIO_WAITFORVSYNC unsupported, using timer pacing\n");
  EXPECT_FALSE(d->vsync_ok());
  // The failing ioctl is tried only once; after that wait_vsync returns early.
  EXPECT_EQ(kernel.calls(FBIO_WAITFORVSYNC), 1);
  EXPECT_EQ(kernel.fb.pans.size(), 3u);  // still flips pages
}

TEST_F(FbDisplayTest, CloseShowsTheLaunchersPictureAndSettingsAgain) {
  // The launcher left its picture on the second page.
  kernel.fb.var.yres_virtual = 960;
  kernel.fb.var.yoffset = 480;
  // The first present paints page 1 white, so this check passes only if close copies the saved
  // page back.
  std::fill(kernel.fb.memory.begin() + 480 * 2560, kernel.fb.memory.end(), 0x5A);
  auto saved = kernel.fb.var;
  auto d = open();
  ASSERT_TRUE(d);
  Surface s(640, 480);
  std::fill(s.pixels.begin(), s.pixels.end(), 0xFFFFFFFFu);
  d->present(s);
  d->present(s);
  d->close();
  EXPECT_TRUE(std::all_of(kernel.fb.memory.begin() + 480 * 2560, kernel.fb.memory.end(),
                          [](std::uint8_t b) { return b == 0x5A; }));
  // The last settings put must be byte for byte the settings in place before open.
  EXPECT_EQ(std::memcmp(&kernel.fb.puts.back(), &saved, sizeof saved), 0);
  EXPECT_EQ(kernel.fb.var.yoffset, 480u);
  EXPECT_EQ(kernel.open_fake_fds(), 0);
  EXPECT_EQ(kernel.live_mappings(), 0u);
}

// puts_back is set for failures that come after the settings request, where the last put must
// equal the saved settings.
struct FbFailureCase {
  const char* name;
  void (*arrange)(FakeKernel&);
  std::string error;
  bool puts_back;
};
void PrintTo(const FbFailureCase& c, std::ostream* os) { *os << c.name; }

class FbSetupFailure : public FbDisplayTest, public ::testing::WithParamInterface<FbFailureCase> {};

TEST_P(FbSetupFailure, ClosesAndPutsSettingsBack) {
  const auto& c = GetParam();
  c.arrange(kernel);
  auto saved = kernel.fb.var;
  auto d = open();
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error(), c.error);
  EXPECT_EQ(kernel.open_fake_fds(), 0);
  EXPECT_EQ(kernel.live_mappings(), 0u);
  if (c.puts_back) {
    ASSERT_FALSE(kernel.fb.puts.empty());
    EXPECT_EQ(std::memcmp(&kernel.fb.puts.back(), &saved, sizeof saved), 0);
  }
}

// The index in failures picks which call fails: {0, EIO} fails the first variable-info query and
// {1, EIO} the second. MemoryShortOfOneScreen leaves 2560 * 479 = 1226240 bytes, against the 2560
// * 480 = 1228800 that one screen needs.
INSTANTIATE_TEST_SUITE_P(
    Steps, FbSetupFailure,
    ::testing::Values(
        FbFailureCase{"Open", [](FakeKernel& k) { k.open_errors["/dev/fb0"] = ENOENT; },
                      "open /dev/fb0: No such file or directory", false},
        FbFailureCase{"FirstVarQuery", [](FakeKernel& k) { k.failures[FBIOGET_VSCREENINFO] = {0, EIO}; },
                      "FBIOGET_VSCREENINFO failed", false},
        FbFailureCase{"SecondVarQuery", [](FakeKernel& k) { k.failures[FBIOGET_VSCREENINFO] = {1, EIO}; },
                      "FBIOGET_*SCREENINFO failed", true},
        FbFailureCase{"FixQuery", [](FakeKernel& k) { k.failures[FBIOGET_FSCREENINFO] = {0, EIO}; },
                      "FBIOGET_*SCREENINFO failed", true},
        FbFailureCase{"Depth16",
                      [](FakeKernel& k) {
                        // With accept_depth off, the fake keeps 16 bits per pixel after the
                        // request, so open refuses only after it has changed the settings.
                        k.fb.var.bits_per_pixel = 16;
                        k.fb.accept_depth = false;
                      },
                      "unsupported depth 16bpp", true},
        FbFailureCase{"MemoryShortOfOneScreen",
                      [](FakeKernel& k) { k.fb.fix.smem_len = 2560 * 479; },
                      "framebuffer memory of 1226240 bytes is smaller than one screen (1228800 bytes)", true},
        FbFailureCase{"Mmap", [](FakeKernel& k) { k.fail_map = true; }, "mmap /dev/fb0 failed", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quavermix::ui
