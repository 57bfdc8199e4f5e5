/*
 * Tests FrameLoop against a FakeClock and a RecordingApp: headless frames paced by a timer at the
 * frame period, late frames moving the deadline instead of catching up, DRM frames paced by page
 * flips with no sleeps, the quit check at the top of a frame, fps reports, held-button masks from
 * input, and screenshots when due. The fake clock moves only when sleep_until asks for a later
 * time or when render adds its work time, so every update timestamp is exact. Each loop is built
 * from the fixture's members, so a test may change kernel, app, shots or quit before or between
 * frames.
 */
#include "ui/platform/frame_loop.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "ui/platform/tests/fake_kernel.hpp"

namespace quavermix::ui {
namespace {

using namespace std::chrono_literals;
using time_point = MonotonicClock::time_point;

// Sleeping records the deadline and jumps the clock to it only when it lies ahead, so a deadline
// already passed costs no time.
class FakeClock final : public MonotonicClock {
 public:
  time_point now() override { return t; }
  void sleep_until(time_point deadline) override {
    sleeps.push_back(deadline);
    if (deadline > t) t = deadline;
  }
  // Starts at the epoch; update_times subtracts the epoch to give plain offsets.
  time_point t{};
  std::vector<time_point> sleeps;
};

// Records each update; each render takes `work` of the fake clock's time.
class RecordingApp final : public FrameApp {
 public:
  explicit RecordingApp(FakeClock& clock) : clock_(clock) {}
  void update(std::uint32_t held, std::uint32_t prev_held, time_point now) override {
    updates.push_back({held, prev_held, now});
    // A quit_at_update of 0 never fires, because updates.size() is at least 1 here.
    if (quit_at_update && updates.size() == quit_at_update) quit = true;
  }
  void render(Surface& surface) override {
    // Stores the update count in the first pixel, so a test can read back which frame a buffer
    // holds.
    surface.pixels[0] = static_cast<std::uint32_t>(updates.size());
    // Work cycles by frame index: with {50ms, 0ns, 0ns, 0ns} only the first render costs 50 ms.
    clock_.t += work.empty() ? 0ns : work[(updates.size() - 1) % work.size()];
  }
  bool quit_requested() const override { return quit; }

  struct Update {
    std::uint32_t held, prev;
    time_point now;
  };
  std::vector<Update> updates;
  std::vector<std::chrono::nanoseconds> work;
  std::size_t quit_at_update = 0;
  bool quit = false;

 private:
  FakeClock& clock_;
};

class FrameLoopTest : public ::testing::Test {
 protected:
  FrameLoop make_loop() { return make_loop(display); }
  FrameLoop make_loop(Display& shown) {
    return FrameLoop({kernel, shown, surface, kFormatXrgb, inputs, app, shots, quit, clock, console});
  }
  void run_frames(FrameLoop& loop, int n) {
    // A failed ASSERT here returns only from this helper, not from the calling test.
    for (int i = 0; i < n; ++i) ASSERT_TRUE(loop.run_frame());
  }
  std::vector<std::chrono::nanoseconds> update_times() const {
    std::vector<std::chrono::nanoseconds> out;
    for (const auto& u : app.updates) out.push_back(u.now - time_point{});
    return out;
  }

  testing::FakeKernel kernel;
  SystemKernel system;  // outlives the input devices it closes
  Display display{HeadlessDisplay{}};
  Surface surface{64, 32};
  std::vector<InputDevice> inputs;
  FakeClock clock;
  RecordingApp app{clock};
  std::optional<Screenshots> shots;
  std::atomic<bool> quit{false};
  std::ostringstream out, err;
  Console console{&out, &err};
};

TEST_F(FrameLoopTest, TimerPacesHeadlessFramesAtTheFramePeriod) {
  app.work = {1ms};
  auto loop = make_loop();
  run_frames(loop, 4);
  // Deadlines add the period to the previous deadline, not to now: 16'666'667 ns each, so the
  // fourth update lands at 3 × 16'666'667 = 50'000'001 ns, and the 1 ms of work is absorbed by one
  // sleep per frame.
  EXPECT_EQ(update_times(), (std::vector<std::chrono::nanoseconds>{0ns, 16'666'667ns, 33'333'334ns, 50'000'001ns}));
  EXPECT_EQ(clock.sleeps.size(), 4u);
}

TEST_F(FrameLoopTest, LateFrameMovesTheDeadlineToNowInsteadOfBursting) {
  app.work = {50ms, 0ns, 0ns, 0ns};
  auto loop = make_loop();
  run_frames(loop, 4);
  // The first render ends at 50 ms, past the 16.7 ms deadline, so the next update runs at 50 ms
  // and later deadlines count from there (50 ms + 16'666'667 ns = 66'666'667 ns), with no burst of
  // frames at 16.7 and 33.3 ms.
  EXPECT_EQ(update_times(), (std::vector<std::chrono::nanoseconds>{0ns, 50ms, 66'666'667ns, 83'333'334ns}));
}

TEST_F(FrameLoopTest, DrmIsNeverTimerPaced) {
  // One CRTC 10, an encoder 20 on it (possible_crtcs mask 1), and a connected connector 30 whose
  // one mode matches the 64 x 32 surface.
  kernel.drm.crtcs = {{10}};
  kernel.drm.encoders = {{20, 10, 1}};
  kernel.drm.connectors = {{30, 1, {testing::make_mode(64, 32, 60)}, 20, {20}}};
  auto drm = DrmDisplay::open(kernel, "/dev/dri/card0", console);
  ASSERT_TRUE(drm) << drm.error();
  Display drm_display(std::move(*drm));
  auto loop = make_loop(drm_display);
  run_frames(loop, 3);
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_EQ(kernel.drm.flip_fbs.size(), 3u);
  // The frame drawn is the frame flipped to.
  std::uint32_t px;
  // Dumb handles are numbered from 1, so handle 2 is the second buffer created; it must hold 3,
  // the count drawn on the third frame.
  std::memcpy(&px, kernel.drm.dumbs.at(2).data(), 4);
  EXPECT_EQ(px, 3u);
}

TEST_F(FrameLoopTest, QuitIsTestedAtTheTopOfAFrame) {
  auto loop = make_loop();
  app.quit_at_update = 2;
  // Update 1, then update 2 sets the app's quit, yet that frame still renders and returns true;
  // the third call stops before updating.
  EXPECT_TRUE(loop.run_frame());
  EXPECT_TRUE(loop.run_frame());  // the frame that asked to quit is still drawn and shown
  EXPECT_FALSE(loop.run_frame());
  EXPECT_EQ(app.updates.size(), 2u);

  // Clears the app's request so only the outside atomic flag can stop the loop, again before any
  // update.
  app.quit = false;
  quit = true;
  EXPECT_FALSE(loop.run_frame());
  EXPECT_EQ(app.updates.size(), 2u);
}

TEST_F(FrameLoopTest, FrameRateIsReportedAfterTenSecondsOfFrames) {
  auto loop = make_loop();
  // The report appears on frame 600, once ten seconds of 1/60 s frames have passed, with one
  // decimal.
  run_frames(loop, 599);
  EXPECT_EQ(out.str(), "");
  run_frames(loop, 1);
  EXPECT_EQ(out.str(), "fps: 60.0\n");
  // Just over two periods per frame, so each frame lands after the next deadline: 300 frames fill
  // the next ten seconds at 30 fps.
  app.work = {33'333'334ns};  // a frame now takes two periods: 30 frames a second
  run_frames(loop, 300);
  EXPECT_EQ(out.str(), "fps: 60.0\nfps: 30.0\n");
}

TEST_F(FrameLoopTest, HeldAndPreviousMaskComeFromInput) {
  int fds[2];
  // A nonblocking pipe stands in for an input node; this loop uses the real SystemKernel so reads
  // reach the pipe.
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  InputDevice dev;
  dev.fd = DeviceFd(system, fds[0]);
  inputs.push_back(std::move(dev));
  FrameLoop loop({system, display, surface, kFormatXrgb, inputs, app, shots, quit, clock, console});
  auto press = [&](std::uint16_t code, std::int32_t value) {
    // A 24-byte input_event: 16 bytes of time, then type (1, EV_KEY) at offset 16, code at 18 and
    // value at 20.
    unsigned char rec[24] = {};
    std::uint16_t type = 1;
    std::memcpy(rec + 16, &type, 2);
    std::memcpy(rec + 18, &code, 2);
    std::memcpy(rec + 20, &value, 4);
    ASSERT_EQ(::write(fds[1], rec, sizeof rec), 24);
  };
  // The press shows in both following frames: held 1 with prev 0, then held 1 with prev 1, since
  // prev is the previous frame's held mask.
  press(305, 1);
  run_frames(loop, 2);
  press(305, 0);
  run_frames(loop, 1);
  ::close(fds[1]);
  ASSERT_EQ(app.updates.size(), 3u);
  EXPECT_EQ(app.updates[0].held, 1u);
  EXPECT_EQ(app.updates[0].prev, 0u);
  EXPECT_EQ(app.updates[1].held, 1u);
  EXPECT_EQ(app.updates[1].prev, 1u);
  EXPECT_EQ(app.updates[2].held, 0u);
  EXPECT_EQ(app.updates[2].prev, 1u);
}

TEST_F(FrameLoopTest, ScreenshotOfTheDrawnFrameWhenDue) {
  auto dir = std::filesystem::temp_directory_path() / ("qmx-loop-shots-" + std::to_string(::getpid()));
  // The due time follows the fake clock: after 120 frames the last update is at 119 periods (about
  // 1.98 s) and no file exists; the 121st frame, at 2.0 s, writes shot-000.
  shots = Screenshots::setup(dir, clock.now());
  auto loop = make_loop();
  run_frames(loop, 120);  // up to 1.98 s
  EXPECT_FALSE(std::filesystem::exists(dir / "shot-000.png"));
  run_frames(loop, 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "shot-000.png"));
  EXPECT_EQ(shots->counter(), 1u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quavermix::ui
