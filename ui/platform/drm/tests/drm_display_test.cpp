/*
 * Tests DrmDisplay against FakeKernel, which holds fake CRTCs, encoders, connectors, dumb buffers
 * and framebuffers and records the calls made to it. The tests cover which connector, CRTC and
 * mode open picks, retries of interrupted requests, release after every setup failure, the pitch
 * checks, double-buffered present with page flips, the SETCRTC fallback and close. In the fake,
 * dumb handles count up from 1 and framebuffer ids from 100, and the expectations rely on this.
 */
#include "ui/platform/drm/drm_display.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "ui/platform/tests/fake_kernel.hpp"

namespace quavermix::ui {
namespace {

using testing::FakeConnector;
using testing::FakeKernel;
using testing::make_mode;

// Three CRTCs; connector 30 is connected with a 1280x720 and a 640x480 mode; its only
// encoder drives nothing yet and may drive the third CRTC.
class DrmDisplayTest : public ::testing::Test {
 protected:
  DrmDisplayTest() {
    kernel.drm.crtcs = {{10}, {11}, {12}};
    // Encoder fields are id, current CRTC and possible-CRTC bits.
    kernel.drm.encoders = {{20, 0, 0b100}};
    // Connector fields are id, connection (1 connected, 2 not), modes, current encoder and encoder
    // list.
    kernel.drm.connectors = {{30, 1, {make_mode(1280, 720, 60), make_mode(640, 480, 60)}, 0, {20}}};
  }

  Result<DrmDisplay> open() { return DrmDisplay::open(kernel, "/dev/dri/card0", console); }

  // After a failed open or a close, no fd, mapping, dumb buffer or framebuffer may remain in the
  // fake.
  void expect_all_released() {
    EXPECT_EQ(kernel.open_fake_fds(), 0);
    EXPECT_EQ(kernel.live_mappings(), 0u);
    EXPECT_TRUE(kernel.drm.dumbs.empty());
    EXPECT_TRUE(kernel.drm.fbs.empty());
  }

  FakeKernel kernel;
  std::ostringstream out, err;
  Console console{&out, &err};
};

// The pitch is 1280 × 4 = 5120. CRTC 12 is chosen because encoder 20's only possible bit, 0b100,
// is the third CRTC.
TEST_F(DrmDisplayTest, OpensTheConnectedOutputWithTwoZeroedBuffers) {
  auto d = open();
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(out.str(), "drm: crtc 12 connector 30 mode 1280x720@60 pitch 5120\n");
  EXPECT_EQ(d->width(), 1280u);
  EXPECT_EQ(d->height(), 720u);
  EXPECT_EQ(kernel.drm.dumbs.size(), 2u);
  for (const auto& [handle, mem] : kernel.drm.dumbs) {
    EXPECT_EQ(std::count(mem.begin(), mem.end(), 0), static_cast<long>(mem.size())) << "buffer " << handle;
  }
  ASSERT_EQ(kernel.drm.set_crtc_fbs.size(), 1u);
  EXPECT_EQ(kernel.drm.set_crtc_fbs[0], 100u);  // buffer 0
  EXPECT_EQ(kernel.drm.shown_crtc, 12u);
  EXPECT_EQ(d->front(), 0u);
  EXPECT_TRUE(kernel.drm.master);
}

struct OutputCase {
  const char* name;
  std::vector<FakeConnector> connectors;
  std::vector<testing::FakeEncoder> encoders;
  std::uint32_t crtc;  // 0: no output
  std::uint32_t connector;
};
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

// Reuses the fixture's CRTCs 10, 11 and 12, while each case swaps in its own connectors and
// encoders.
class DrmOutputChoice : public DrmDisplayTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(DrmOutputChoice, PicksConnectorAndCrtc) {
  const auto& c = GetParam();
  kernel.drm.connectors = c.connectors;
  kernel.drm.encoders = c.encoders;
  auto d = open();
  if (c.crtc == 0) {
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(), "no connected DRM output");
    expect_all_released();
    return;
  }
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->crtc_id(), c.crtc);
  EXPECT_EQ(d->connector_id(), c.connector);
}

const auto kMode = make_mode(800, 480, 60);

// CurrentEncoderTriedFirst takes encoder 21's CRTC 12 before listed encoder 20.
// MissingEncoderFallsToList fails GETENCODER for 99, skips id 0 and takes bit 0b010, CRTC 11.
// NoMatchingCrtcBitSkipsConnector gives encoder 20 only a fourth bit, beyond the three CRTCs, so
// connector 31 wins with CRTC 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrmOutputChoice,
    ::testing::Values(
        OutputCase{"ThirdCrtcFromPossibleBits", {{30, 1, {kMode}, 0, {20}}}, {{20, 0, 0b100}}, 12, 30},
        OutputCase{"EncoderCurrentCrtcWins", {{30, 1, {kMode}, 0, {20}}}, {{20, 11, 0b001}}, 11, 30},
        OutputCase{"ConnectedWithoutModesSkipped", {{30, 1, {}, 0, {20}}, {31, 1, {kMode}, 0, {20}}},
                   {{20, 0, 0b001}}, 10, 31},
        OutputCase{"DisconnectedSkipped", {{30, 2, {kMode}, 0, {20}}, {31, 1, {kMode}, 0, {20}}},
                   {{20, 0, 0b010}}, 11, 31},
        OutputCase{"CurrentEncoderTriedFirst", {{30, 1, {kMode}, 21, {20}}}, {{20, 10, 0}, {21, 12, 0}}, 12, 30},
        OutputCase{"MissingEncoderFallsToList", {{30, 1, {kMode}, 99, {0, 20}}}, {{20, 0, 0b010}}, 11, 30},
        OutputCase{"NoMatchingCrtcBitSkipsConnector", {{30, 1, {kMode}, 0, {20}}, {31, 1, {kMode}, 0, {21}}},
                   {{20, 0, 0b1000}, {21, 0, 0b001}}, 10, 31},
        OutputCase{"NothingQualifies", {{30, 2, {kMode}, 0, {20}}}, {{20, 0, 0b001}}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The inner scope closes the first display before the second open. Both opens use CRTC 12,
// crtcs[2]; the second time it is already lit at 640x480 at 50 Hz and keeps that mode.
TEST_F(DrmDisplayTest, LitCrtcKeepsItsModeAndUnlitGetsTheFirst) {
  {
    auto d = open();
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(kernel.drm.shown_mode.hdisplay, 1280);
  }
  kernel.drm.crtcs[2].mode_valid = true;
  kernel.drm.crtcs[2].mode = make_mode(640, 480, 50);
  auto d = open();
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->width(), 640u);
  EXPECT_EQ(kernel.drm.shown_mode.vrefresh, 50u);
}

// connectors_added_after_first_query makes the second resource query report more connectors than
// there is room for. The sixth field of connector 29 makes its second query report more modes, so
// choose_output passes it by.
TEST_F(DrmDisplayTest, CountsGrownBetweenQueriesAreNotReadPastTheLists) {
  kernel.drm.connectors_added_after_first_query = 5;
  kernel.drm.connectors.insert(kernel.drm.connectors.begin(),
                               FakeConnector{29, 1, {make_mode(1920, 1080, 60)}, 0, {20}, 3});
  auto d = open();
  ASSERT_TRUE(d) << d.error();
  // Connector 29 grew modes between its two queries, so its lists were never written; the
  // ids of connectors that appeared after the first resource query were never asked about.
  EXPECT_EQ(d->connector_id(), 30u);
  EXPECT_EQ(kernel.drm.queried_connectors, (std::vector<std::uint32_t>{29, 29, 30, 30}));
}

// The fake interrupts the first two GETRESOURCES and the first CREATE_DUMB, and open must still
// succeed.
TEST_F(DrmDisplayTest, InterruptedRequestsAreRetried) {
  kernel.interruptions[DRM_IOCTL_MODE_GETRESOURCES] = 2;
  kernel.interruptions[DRM_IOCTL_MODE_CREATE_DUMB] = 1;
  EXPECT_TRUE(open());
}

// successes_first is how many calls of request succeed before it fails with EACCES; request 0
// makes the mmap fail instead. drops_master is true once the DrmDisplay exists, since only its
// close drops master.
struct FailureCase {
  const char* name;
  unsigned long request;
  int successes_first;
  std::string error;
  bool drops_master;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DrmSetupFailure : public DrmDisplayTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DrmSetupFailure, ReleasesWhatWasMade) {
  const auto& c = GetParam();
  if (c.request == 0) {
    kernel.fail_map = true;
  } else {
    kernel.failures[c.request] = {c.successes_first, EACCES};
  }
  auto d = open();
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error(), c.error);
  expect_all_released();
  EXPECT_EQ(kernel.drm.drop_master_calls, c.drops_master ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DrmSetupFailure,
    ::testing::Values(
        FailureCase{"CountQuery", DRM_IOCTL_MODE_GETRESOURCES, 0, "GETRESOURCES: Permission denied", false},
        FailureCase{"ListQuery", DRM_IOCTL_MODE_GETRESOURCES, 1, "GETRESOURCES: Permission denied", false},
        FailureCase{"FirstCreate", DRM_IOCTL_MODE_CREATE_DUMB, 0, "CREATE_DUMB: Permission denied", true},
        FailureCase{"SecondCreate", DRM_IOCTL_MODE_CREATE_DUMB, 1, "CREATE_DUMB: Permission denied", true},
        FailureCase{"FirstAddFb", DRM_IOCTL_MODE_ADDFB, 0, "ADDFB: Permission denied", true},
        FailureCase{"SecondAddFb", DRM_IOCTL_MODE_ADDFB, 1, "ADDFB: Permission denied", true},
        FailureCase{"FirstMapDumb", DRM_IOCTL_MODE_MAP_DUMB, 0, "MAP_DUMB: Permission denied", true},
        FailureCase{"SecondMapDumb", DRM_IOCTL_MODE_MAP_DUMB, 1, "MAP_DUMB: Permission denied", true},
        FailureCase{"Mmap", 0, 0, "mmap dumb buffer failed", true},
        FailureCase{"SetCrtc", DRM_IOCTL_MODE_SETCRTC, 0, "SETCRTC: Permission denied", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrmDisplayTest, OpenFailureNamesThePath) {
  kernel.open_errors["/dev/dri/card0"] = ENOENT;
  auto d = open();
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error(), "open /dev/dri/card0: No such file or directory");
}

// Two ways to be too small at 1280x720: a size one byte under pitch × height, and a pitch 4 bytes
// under 1280 × 4.
TEST_F(DrmDisplayTest, BufferTooSmallForTheModeIsRefused) {
  for (auto [padding, shortfall] : {std::pair<std::int32_t, std::uint64_t>{0, 1}, {-4, 0}}) {
    kernel.drm.pitch_padding = padding;
    kernel.drm.size_shortfall = shortfall;
    auto d = open();
    ASSERT_FALSE(d);
    EXPECT_TRUE(d.error().starts_with("CREATE_DUMB: buffer of ")) << d.error();
    expect_all_released();
  }
}

// With 64 bytes of padding the pitch is 5184, so pixel (7, 5) sits at 5 × 5184 + 28 bytes. Frames
// flip to buffers 1, 0, 1 (framebuffers 101, 100, 101), each flip's event is read, and no sleep
// happens.
TEST_F(DrmDisplayTest, PresentCopiesIntoTheBackBufferAndFlipsAlternately) {
  kernel.drm.pitch_padding = 64;  // rows of the buffer lie apart from the surface's
  auto d = open();
  ASSERT_TRUE(d) << d.error();
  Surface s(1280, 720);
  for (int frame = 0; frame < 3; ++frame) {
    s.at(7, 5) = 0xFF000000u + frame;
    d->present(s);
    EXPECT_EQ(d->front(), frame % 2 == 0 ? 1u : 0u);
    EXPECT_FALSE(d->flip_pending());
    const auto& mem = kernel.drm.dumbs.at(d->front() + 1);  // handles 1 and 2
    std::uint32_t px;
    std::memcpy(&px, mem.data() + 5 * d->pitch() + 7 * 4, 4);
    EXPECT_EQ(px, 0xFF000000u + frame);
  }
  EXPECT_EQ(kernel.drm.flip_fbs, (std::vector<std::uint32_t>{101, 100, 101}));
  EXPECT_EQ(kernel.drm.events_read, 3);
  EXPECT_TRUE(kernel.sleeps.empty());
  EXPECT_TRUE(err.str().empty());
}

// Each failed flip warns, shows the back buffer with SETCRTC and sleeps 16 ms. set_crtc moves
// front_, so after the 100 from open SETCRTC alternates between 101 and 100.
TEST_F(DrmDisplayTest, FailedFlipFallsBackToSetCrtcEveryFrame) {
  auto d = open();
  ASSERT_TRUE(d);
  kernel.failures[DRM_IOCTL_MODE_PAGE_FLIP] = {0, EINVAL};
  Surface s(1280, 720);
  d->present(s);
  d->present(s);
  EXPECT_EQ(err.str(),
            "PAGE_FLIP failed (Invalid argument), using SETCRTC\n"
            "PAGE_FLIP failed (Invalid argument), using SETCRTC\n");
  EXPECT_EQ(kernel.drm.set_crtc_fbs, (std::vector<std::uint32_t>{100, 101, 100}));
  EXPECT_EQ(kernel.calls(DRM_IOCTL_MODE_PAGE_FLIP), 2);
  EXPECT_EQ(kernel.sleeps, (std::vector<std::chrono::nanoseconds>(2, std::chrono::milliseconds(16))));

  // When SETCRTC fails too, both warnings appear and the sleep still happens.
  kernel.failures[DRM_IOCTL_MODE_SETCRTC] = {0, EBUSY};
  err.str("");
  d->present(s);
  EXPECT_EQ(err.str(),
            "PAGE_FLIP failed (Invalid argument), using SETCRTC\n"
            "SETCRTC: Device or resource busy\n");
  EXPECT_EQ(kernel.sleeps.size(), 3u);
}

// With no flip events, the poll times out once, no event is read and flip_pending is cleared, so
// the next present flips again.
TEST_F(DrmDisplayTest, MissingFlipEventDoesNotHang) {
  kernel.drm.flip_events = false;
  auto d = open();
  ASSERT_TRUE(d);
  Surface s(1280, 720);
  d->present(s);
  EXPECT_FALSE(d->flip_pending());
  EXPECT_EQ(kernel.drm.poll_timeouts, 1);
  EXPECT_EQ(kernel.drm.events_read, 0);
  d->present(s);  // goes on flipping
  EXPECT_EQ(kernel.drm.flip_fbs.size(), 2u);
}

// A present first leaves both buffers used and a flip waited out before close runs.
TEST_F(DrmDisplayTest, CloseFreesBuffersAndDropsMaster) {
  auto d = open();
  ASSERT_TRUE(d);
  Surface s(1280, 720);
  d->present(s);
  d->close();
  expect_all_released();
  EXPECT_EQ(kernel.drm.drop_master_calls, 1);
  d->close();  // once only
  EXPECT_EQ(kernel.drm.drop_master_calls, 1);
}

}  // namespace
}  // namespace quavermix::ui
