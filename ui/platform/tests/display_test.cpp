/*
 * Checks open_display's fall-through from DRM to the framebuffer to a headless display against
 * FakeKernel, including the messages written to the error stream, the chosen surface size and
 * pixel format, and whether timer pacing is needed.
 */
#include "ui/platform/display.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "ui/platform/tests/fake_kernel.hpp"

namespace quavermix::ui {
namespace {

class OpenDisplay : public ::testing::Test {
 protected:
  OpenedDisplay open() { return open_display(kernel, {"/dev/dri/card0", "/dev/fb0"}, console); }

  testing::FakeKernel kernel;  // no DRM objects: "no connected DRM output"
  std::ostringstream out, err;
  Console console{&out, &err};
};

TEST_F(OpenDisplay, DrmFirst) {
  // One CRTC, one encoder and one connected connector with an 800x480 mode are enough for DRM to
  // be chosen.
  kernel.drm.crtcs = {{10}};
  kernel.drm.encoders = {{20, 10, 1}};
  kernel.drm.connectors = {{30, 1, {testing::make_mode(800, 480, 60)}, 20, {20}}};
  auto d = open();
  EXPECT_TRUE(std::holds_alternative<DrmDisplay>(d.display.backend()));
  EXPECT_EQ(d.surface.width, 800u);
  EXPECT_EQ(d.surface.height, 480u);
  EXPECT_EQ(d.format, kFormatXrgb);
  EXPECT_FALSE(d.display.needs_timer_pacing());
  EXPECT_TRUE(err.str().empty());
}

TEST_F(OpenDisplay, FramebufferWhenDrmFails) {
  kernel.fb = testing::make_fb(640, 480);
  // Red at bit 0 and blue at bit 16 must come back as kFormatXbgr.
  kernel.fb.var.red.offset = 0;
  kernel.fb.var.blue.offset = 16;
  auto d = open();
  EXPECT_EQ(err.str(), "drm unavailable (no connected DRM output), trying /dev/fb0\n");
  ASSERT_TRUE(std::holds_alternative<FbDisplay>(d.display.backend()));
  EXPECT_EQ(d.surface.width, 640u);
  EXPECT_EQ(d.surface.pixels.size(), 640u * 480u);
  EXPECT_EQ(d.format, kFormatXbgr);
  EXPECT_FALSE(d.display.needs_timer_pacing());
  // With vsync waits refused, the test expects the framebuffer display to switch to timer pacing
  // after one present.
  kernel.fb.vsync = false;
  d.display.present(d.surface);
  EXPECT_TRUE(d.display.needs_timer_pacing());
  d.display.close();
  // Closing must release every fake descriptor the display opened.
  EXPECT_EQ(kernel.open_fake_fds(), 0);
}

TEST_F(OpenDisplay, HeadlessWhenNothingWorks) {
  kernel.open_errors["/dev/dri/card0"] = ENOENT;
  kernel.open_errors["/dev/fb0"] = ENOENT;
  auto d = open();
  EXPECT_EQ(err.str(),
            "drm unavailable (open /dev/dri/card0: No such file or directory), trying /dev/fb0\n"
            "Notice: open /dev/fb0: No such file or directory, running headless\n");
  EXPECT_TRUE(std::holds_alternative<HeadlessDisplay>(d.display.backend()));
  // With no device at all, the headless surface is 1280x720.
  EXPECT_EQ(d.surface.width, 1280u);
  EXPECT_EQ(d.surface.height, 720u);
  EXPECT_EQ(d.format, kFormatXrgb);
  EXPECT_TRUE(d.display.needs_timer_pacing());
  EXPECT_TRUE(out.str().empty());
}

TEST_F(OpenDisplay, RefusedFramebufferGeometryRunsHeadless) {
  kernel.fb = testing::make_fb(640, 480);
  // Zero framebuffer memory plus a refused double-height request must end in headless mode, with
  // no mapping left behind.
  kernel.fb.fix.smem_len = 0;
  kernel.fb.var.yres_virtual = 0;
  kernel.fb.accept_double_height = false;
  auto d = open();
  EXPECT_TRUE(std::holds_alternative<HeadlessDisplay>(d.display.backend()));
  EXPECT_NE(err.str().find("Notice: framebuffer memory of 0 bytes"), std::string::npos) << err.str();
  EXPECT_EQ(kernel.live_mappings(), 0u);
}

}  // namespace
}  // namespace quavermix::ui
