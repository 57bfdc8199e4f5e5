/*
 * Tests the evdev input path. Raw 24-byte event records go into nonblocking pipes or FIFOs.
 * poll_input folds them into one held-button mask, trigger_threshold derives a trigger's cut-off
 * from an axis range, and open_input_devices scans a folder for event nodes. Each InputDecoding
 * case writes one batch of events per frame and checks the mask after each poll, passing that mask
 * into the next poll. The pipe tests run against SystemKernel; the folder tests use FakeKernel so
 * axis ranges and open errors can be set per path.
 */
#include "ui/platform/device/input.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

#include "ui/platform/device/button.hpp"
#include "ui/platform/tests/fake_kernel.hpp"

namespace quavermix::ui {
namespace {

// One input event as the test sees it; send packs it into a kernel-sized record.
struct Ev {
  std::uint16_t type, code;
  std::int32_t value;
};

constexpr std::uint32_t bit(Button b) { return button_bit(b); }

// Only minimum and maximum are set; every other absinfo field stays zero.
input_absinfo range(std::int32_t min, std::int32_t max) {
  input_absinfo info{};
  info.minimum = min;
  info.maximum = max;
  return info;
}

// A device whose events come from a pipe the test writes 24-byte records into.
class PipeDevice {
 public:
  // The pipe is nonblocking so polling an empty pipe returns instead of waiting. The read end is
  // handed to device.fd, and the write end stays here so send keeps working after device has been
  // moved away.
  explicit PipeDevice(Kernel& kernel) {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    device.fd = DeviceFd(kernel, fds[0]);
    writer_ = fds[1];
  }
  // Only the writer is closed here; the read end belongs to whichever InputDevice now holds the
  // DeviceFd.
  ~PipeDevice() { ::close(writer_); }

  // Each record keeps its first 16 bytes zero as the timestamp, then puts type at byte 16, code at
  // 18 and value at 20 in host byte order, 24 bytes in all. A short write fails the ASSERT, which
  // ends only this call, not the test.
  void send(const std::vector<Ev>& events) {
    for (const Ev& e : events) {
      unsigned char rec[24] = {};
      std::memcpy(rec + 16, &e.type, 2);
      std::memcpy(rec + 18, &e.code, 2);
      std::memcpy(rec + 20, &e.value, 4);
      ASSERT_EQ(::write(writer_, rec, sizeof rec), 24);
    }
  }

  InputDevice device;

 private:
  int writer_;
};

// frames[i] is written before the i-th poll and held_after[i] is the mask expected after it, so
// both vectors must have the same length.
struct FrameCase {
  const char* name;
  bool triggers;  // the device has L2/R2 axes with threshold 127
  std::vector<std::vector<Ev>> frames;
  std::vector<std::uint32_t> held_after;
};
// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class InputDecoding : public ::testing::TestWithParam<FrameCase> {};

TEST_P(InputDecoding, HeldMaskPerFrame) {
  const auto& c = GetParam();
  SystemKernel kernel;
  PipeDevice pipe(kernel);
  // A threshold of 127 means a trigger value of 128 holds the button and 127 does not, as
  // TriggerAxisAgainstThreshold checks.
  if (c.triggers) {
    pipe.device.has_l2 = pipe.device.has_r2 = 1;
    pipe.device.l2_threshold = pipe.device.r2_threshold = 127;
  }
  std::vector<InputDevice> devices;
  // The device is moved into the vector poll_input takes; the pipe's writer stays open, so later
  // sends still reach it.
  devices.push_back(std::move(pipe.device));
  std::uint32_t held = 0;
  for (std::size_t i = 0; i < c.frames.size(); ++i) {
    pipe.send(c.frames[i]);
    // poll_input takes the previous mask and returns the new one, so a button with no event in a
    // frame keeps its bit.
    held = poll_input(kernel, devices, held);
    EXPECT_EQ(held, c.held_after[i]) << "frame " << i;
  }
}

// An all-zero record of type 0, used to end a batch.
const Ev kSyn{0, 0, 0};

// Events of type 1 are keys with value 1 press, 2 autorepeat and 0 release; type 3 events are
// axes, with hats taking -1, 0 and 1. For example, a repeat keeps A held, and a hat going from -1
// straight to 1 leaves only Right set. A press then release of one code in a single batch clears
// it, while a later code in the same batch stays held.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputDecoding,
    ::testing::Values(
        FrameCase{"PressAutorepeatRelease", false,
                  {{{1, 305, 1}, kSyn}, {{1, 305, 2}, kSyn}, {{1, 305, 0}, kSyn}},
                  {bit(Button::A), bit(Button::A), 0}},
        FrameCase{"ConsoleCodesNotKernelNames", false,
                  {{{1, 304, 1}, {1, 308, 1}, {1, 307, 1}, {1, 316, 1}, {1, 115, 1}, {1, 114, 1}}},
                  {bit(Button::B) | bit(Button::X) | bit(Button::Y) | bit(Button::Menu) | bit(Button::VolUp) |
                   bit(Button::VolDown)}},
        FrameCase{"UnknownCodesIgnored", false, {{{1, 306, 1}, {1, 309, 1}, {1, 104, 1}, {1, 107, 1}, {1, 113, 1}, {2, 0, 5}}},
                  {0}},
        FrameCase{"TriggerAxisAgainstThreshold", true,
                  {{{3, 2, 128}}, {{3, 2, 127}}, {{3, 5, 200}}, {{3, 5, 0}}},
                  {bit(Button::L2), 0, bit(Button::R2), 0}},
        FrameCase{"TriggerAxisIgnoredWithoutRange", false, {{{3, 2, 255}, {3, 5, 255}}}, {0}},
        FrameCase{"DigitalTriggers", false, {{{1, 312, 1}, {1, 313, 1}}}, {bit(Button::L2) | bit(Button::R2)}},
        FrameCase{"HatMovesLeftToRightWithoutBoth", false,
                  {{{3, 16, -1}}, {{3, 16, 1}}, {{3, 16, 0}}},
                  {bit(Button::Left), bit(Button::Right), 0}},
        FrameCase{"HatVertical", false, {{{3, 17, -1}}, {{3, 17, 1}}, {{3, 17, 0}}},
                  {bit(Button::Up), bit(Button::Down), 0}},
        FrameCase{"HatAndKeysShareBits", false, {{{1, 103, 1}}, {{3, 17, 0}}}, {bit(Button::Up), 0}},
        FrameCase{"LastEventOfABatchWins", false, {{{1, 315, 1}, {1, 315, 0}, {1, 314, 1}}},
                  {bit(Button::Select)}}),
    [](const auto& info) { return std::string(info.param.name); });

// Forty separators come before the key, so Right only shows up if poll_input keeps reading after a
// full first read.
TEST(InputPoll, DrainsMoreThanOneReadPerFrame) {
  SystemKernel kernel;
  PipeDevice pipe(kernel);
  std::vector<Ev> burst(40, kSyn);
  burst.push_back({1, 106, 1});  // record 41: past the first 32-record read
  pipe.send(burst);
  std::vector<InputDevice> devices;
  devices.push_back(std::move(pipe.device));
  EXPECT_EQ(poll_input(kernel, devices, 0), bit(Button::Right));
}

// The first pipe presses a code and the second releases the same code. The expected 0 shows that
// the devices are folded into one mask in vector order. Neither batch ends with a separator, so
// each event takes effect without one.
TEST(InputPoll, DevicesShareOneMask) {
  SystemKernel kernel;
  PipeDevice first(kernel), second(kernel);
  first.send({{1, 305, 1}});
  second.send({{1, 305, 0}});
  std::vector<InputDevice> devices;
  devices.push_back(std::move(first.device));
  devices.push_back(std::move(second.device));
  EXPECT_EQ(poll_input(kernel, devices, 0), 0u);
}

// The expected values fit min + (max - min) / 2 taken in 64 bits. For example, 0 + 255/2 = 127,
// INT_MIN + 4294967295/2 = -1 and -100 + 200/2 = 0. An empty range (7..7), an inverted one
// (10..-10) and an absent axis all give nullopt.
TEST(TriggerThreshold, MiddleOfTheRangeIn64Bits) {
  testing::FakeKernel kernel;
  // The process id in the folder name keeps test processes running at the same time from sharing
  // nodes.
  auto dir = std::filesystem::temp_directory_path() / ("qmx-abs-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto node = (dir / "event0").string();
  // A FIFO lets the O_NONBLOCK open succeed at once, and FakeKernel answers axis-range queries for
  // this path from abs_axes.
  ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
  kernel.abs_axes[node] = {{0, range(0, 255)}, {1, range(INT_MIN, INT_MAX)}, {2, range(-100, 100)},
                           {3, range(7, 7)}, {4, range(10, -10)}};
  int fd = kernel.open(node, O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(trigger_threshold(kernel, fd, 0), 127);
  EXPECT_EQ(trigger_threshold(kernel, fd, 1), -1);  // 32-bit arithmetic overflows here
  EXPECT_EQ(trigger_threshold(kernel, fd, 2), 0);
  EXPECT_EQ(trigger_threshold(kernel, fd, 3), std::nullopt);
  EXPECT_EQ(trigger_threshold(kernel, fd, 4), std::nullopt);
  EXPECT_EQ(trigger_threshold(kernel, fd, 5), std::nullopt);  // no such axis
  kernel.close(fd);
  std::filesystem::remove_all(dir);
}

// Each test gets a fresh folder of FIFOs, which the destructor removes, and captures the console's
// two streams.
class OpenInputDevices : public ::testing::Test {
 protected:
  OpenInputDevices() : dir(std::filesystem::temp_directory_path() / ("qmx-input-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir);
  }
  ~OpenInputDevices() override { std::filesystem::remove_all(dir); }

  // Creates a FIFO with the given name in the folder and returns its path; a FIFO can be opened
  // with no device behind it.
  std::string fifo(const std::string& name) {
    auto p = (dir / name).string();
    if (::mkfifo(p.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    return p;
  }

  // Splits captured output into a set of lines so the check does not depend on the order nodes are
  // listed in.
  std::set<std::string> lines(const std::ostringstream& s) {
    std::set<std::string> out;
    std::istringstream in(s.str());
    for (std::string l; std::getline(in, l);) out.insert(l);
    return out;
  }

  std::filesystem::path dir;
  testing::FakeKernel kernel;
  std::ostringstream out, err;
  Console console{&out, &err};
};

// event0 and event-test both start with "event" and are opened, mouse0 is passed over, and event9
// fails with EACCES and is reported on err. Axis 2 of event0 spans 0..255 and yields 127, while
// axis 5 spans 4..4, an empty range, so R2 stays off.
TEST_F(OpenInputDevices, OpensEveryEventNodeWithoutBlockingOnFifos) {
  auto pad = fifo("event0");
  auto test_node = fifo("event-test");
  fifo("mouse0");
  auto locked = fifo("event9");
  kernel.abs_axes[pad] = {{2, range(0, 255)}, {5, range(4, 4)}};
  kernel.open_errors[locked] = EACCES;

  auto devices = open_input_devices(kernel, dir.string(), console);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(lines(out), (std::set<std::string>{"input: " + pad + " (L2 axis Some(127), R2 axis None)",
                                               "input: " + test_node + " (L2 axis None, R2 axis None)"}));
  EXPECT_EQ(err.str(), "input: skip " + locked + " (Permission denied)\n");
  // The order of devices is not fixed, so only the device that has an L2 axis is checked for its
  // threshold.
  for (const auto& d : devices) {
    if (d.has_l2) {
      EXPECT_EQ(d.l2_threshold, 127);
    }
    EXPECT_EQ(d.has_r2, 0u);
  }
  // A FIFO with no writer reads as empty: the mask stays as it was.
  EXPECT_EQ(poll_input(kernel, devices, bit(Button::A)), bit(Button::A));
}

// An empty folder and a folder that does not exist give the same notice; err is cleared before
// each so each is checked alone.
TEST_F(OpenInputDevices, NoNodesDisablesInput) {
  for (auto folder : {dir.string(), (dir / "missing").string()}) {
    err.str("");
    EXPECT_TRUE(open_input_devices(kernel, folder, console).empty());
    EXPECT_EQ(err.str(), "Notice: no /dev/input/event* nodes, input disabled\n");
  }
  EXPECT_TRUE(out.str().empty());
}

}  // namespace
}  // namespace quavermix::ui
