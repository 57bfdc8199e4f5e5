/*
 * Tests the Bluetooth bring-up and the headset choice against fake command-line tools put first on
 * PATH, with every device and control file pointed into a temporary directory. Each table row
 * resets the fixture, then sets fake tool exits, hangs, outputs or touched files and timing
 * limits. It runs the function once and compares the recorded tool calls, the captured log lines
 * and the written power files. Limits stay generous unless a row tests a hang; there the limit
 * drops to kCut, so the call returns long before the fake hang would end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "daemon/base/log.hpp"
#include "daemon/ostinar/bluetooth.hpp"
#include "testing/support/eventually.hpp"
#include "testing/support/log_capture.hpp"
#include "testing/support/fake_tools.hpp"
#include "testing/support/process.hpp"

namespace quavermix::daemon {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class Bluetooth : public ::testing::Test {
 public:
  void SetUp() override {
    // PATH is saved before put_first_on_path changes it and restored in TearDown, so later tests
    // see the old search path; an unset PATH is saved as empty.
    const char* p = std::getenv("PATH");
    old_path_ = p ? p : "";
    tools_.put_first_on_path();
    paths_.bluetooth_start = tools_.tool("bluetoothd");
    // The UART path is made to exist as an empty file, so only the row that removes it sees a
    // missing UART.
    paths_.bluetooth_uart = dir_.path() / "ttyAS1";
    paths_.bluetooth_hci0 = dir_.path() / "hci0";
    paths_.bluetooth_sleep_write = dir_.path() / "btwrite";
    paths_.rfkill_state = dir_.path() / "rfkill_state";
    testing::write_file(paths_.bluetooth_uart, "");
  }
  void TearDown() override { ::setenv("PATH", old_path_.c_str(), 1); }

  // Limits a loaded machine never reaches; a row that tests one sets it to kCut.
  static BluetoothTiming generous_timing() {
    BluetoothTiming t;
    t.tool_limit = 30s;
    t.start_script_limit = 30s;
    t.rfkill_pause = 10ms;
    t.controller_poll = 10ms;
    // 3000 polls of 10 ms let the controller take up to 30 s, which a loaded machine should never
    // need.
    t.controller_polls = 3000;
    return t;
  }
  // Far below a hang, far above a fake tool's start on a loaded machine.
  static constexpr std::chrono::milliseconds kCut = 5s;
  // 30 s is above the 20 s bound each row checks, so a hang that was not cut fails the row on time
  // alone.
  static constexpr double kHangSeconds = 30;

  // Between table rows: no control files, no device files but the UART, generous limits.
  void reset() {
    timing_ = generous_timing();
    // Recreating the directory empty drops whatever the previous row made the fake tools do.
    fs::remove_all(dir_.path() / "fake-control");
    fs::create_directories(dir_.path() / "fake-control");
    // Controller and power files are removed so "powered" and "up already" rows start from
    // nothing; the UART is written again below because a row may have removed it.
    for (const auto& p : {paths_.bluetooth_hci0, paths_.bluetooth_sleep_write, paths_.rfkill_state}) fs::remove(p);
    testing::write_file(paths_.bluetooth_uart, "");
    // The start script is relinked only when gone, since one row deletes it; the is_symlink check
    // stops create_symlink from failing on a dangling link that exists() reports as absent.
    if (!fs::exists(paths_.bluetooth_start, ec_) && !fs::is_symlink(paths_.bluetooth_start))
      fs::create_symlink(testing::source_dir() / "testing" / "fake-tools" / "fake-tool", paths_.bluetooth_start);
  }
  // Receives the error of fs::exists so that overload does not throw.
  std::error_code ec_;

  testing::TempDir dir_;
  // Built from dir_.path(), so dir_ must stay declared above tools_: members are initialised in
  // declaration order.
  testing::FakeTools tools_{dir_.path(), {"bluetoothctl", "pidof", "hciattach", "bluetoothd"}};
  SystemPaths paths_;
  BluetoothTiming timing_ = generous_timing();
  std::string old_path_;
};

TEST_F(Bluetooth, StackSteps) {
  struct Case {
    const char* name;
    std::function<void(Bluetooth&)> arrange;
    std::vector<std::string> calls;
    std::vector<std::string> log;  // lines that must be there
    bool powered;                  // the rfkill and sleep files were written
  } cases[] = {
      {"uart missing", [](Bluetooth& t) { fs::remove(t.paths_.bluetooth_uart); }, {}, {}, false},
      {"start script missing", [](Bluetooth& t) { fs::remove(t.paths_.bluetooth_start); }, {}, {}, false},
      {"up already",
       [](Bluetooth& t) { testing::write_file(t.paths_.bluetooth_hci0, ""); },
       {"pidof bluetoothd"},
       {},
       false},
      {"controller but no daemon",
       [](Bluetooth& t) {
         testing::write_file(t.paths_.bluetooth_hci0, "");
         // pidof exiting 1 means no daemon is found, so the start script runs even though hci0
         // exists.
         t.tools_.set_exit("pidof", 1);
       },
       {"pidof bluetoothd", "bluetoothd start"},
       {"info starting StockOS Bluetooth stack before PulseAudio"},
       false},
      {"nothing up",
       [](Bluetooth& t) {
         t.tools_.set_exit("pidof", 1);
         // hciattach touching hci0 makes the controller appear during the wait, as a real
         // attachment would.
         t.tools_.set_touch("hciattach", t.paths_.bluetooth_hci0);
       },
       {"pidof bluetoothd", "hciattach -n ttyAS1 aic", "bluetoothd start"},
       {"info starting StockOS Bluetooth stack before PulseAudio"},
       true},
      {"daemon running, controller never appears",
       [](Bluetooth& t) { t.timing_.controller_polls = 20; },
       {"pidof bluetoothd", "hciattach -n ttyAS1 aic"},
       {"warning StockOS Bluetooth init completed without hci0"},
       true},
      {"start script fails",
       [](Bluetooth& t) {
         testing::write_file(t.paths_.bluetooth_hci0, "");
         t.tools_.set_exit("pidof", 1);
         t.tools_.set_exit("bluetoothd", 3);
       },
       {"pidof bluetoothd", "bluetoothd start"},
       {"warning StockOS bluetoothd start exited with exit status: 3"},
       false},
      {"start script hangs",
       [](Bluetooth& t) {
         testing::write_file(t.paths_.bluetooth_hci0, "");
         t.tools_.set_exit("pidof", 1);
         t.tools_.set_hang("bluetoothd", kHangSeconds);
         // Only the start script's limit is cut; the logged warning quotes that limit in
         // milliseconds.
         t.timing_.start_script_limit = kCut;
       },
       {"pidof bluetoothd", "bluetoothd start"},
       {fmt::format("warning cannot start StockOS bluetoothd: timed out after {} ms", kCut.count())},
       false},
      {"pidof hangs: counts as not running",
       [](Bluetooth& t) {
         testing::write_file(t.paths_.bluetooth_hci0, "");
         t.tools_.set_hang("pidof", kHangSeconds);
         // A cut pidof is treated like "not running", so the start script is still called.
         t.timing_.tool_limit = kCut;
       },
       {"pidof bluetoothd", "bluetoothd start"},
       {},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.arrange(*this);
    LogCapture log(log::ostinar());
    auto start = std::chrono::steady_clock::now();
    bring_up_bluetooth_stack(paths_, timing_);
    // A hang is cut, and the controller's wait ends once it is there.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    // The UART attachment is left running: its call may be written after we return.
    testing::eventually([&] { return tools_.calls() == c.calls; }, 30s);
    // Checked again after the wait so a mismatch prints both call lists.
    EXPECT_EQ(tools_.calls(), c.calls);
    for (const auto& line : c.log) EXPECT_TRUE(log.has(line)) << log.text();
    // Power is written only where the stack was brought up from scratch; every other row leaves
    // both files absent.
    if (c.powered) {
      EXPECT_EQ(testing::read_file(paths_.bluetooth_sleep_write), "1");
      EXPECT_EQ(testing::read_file(paths_.rfkill_state), "1");
    } else {
      EXPECT_FALSE(fs::exists(paths_.rfkill_state));
      EXPECT_FALSE(fs::exists(paths_.bluetooth_sleep_write));
    }
  }
}

// The first "Device" line whose second word is six hex pairs becomes a bluealsa a2dp device; bad
// addresses, other words, no output, a failed or hung tool all keep the configured device.
TEST_F(Bluetooth, ConnectedHeadsetChoice) {
  struct Case {
    const char* name;
    std::string output;
    int exit;
    bool hang;
    std::string chosen;
  } cases[] = {
      {"headset", "Device 00:1A:7D:DA:71:13 WH-1000XM4\n", 0, false,
       "bluealsa:DEV=00:1A:7D:DA:71:13,PROFILE=a2dp"},
      {"short word skipped, later line used", "Device 00:1A:7D Short\nDevice AA:BB:CC:DD:EE:FF Later\n", 0, false,
       "bluealsa:DEV=AA:BB:CC:DD:EE:FF,PROFILE=a2dp"},
      {"not a hex address skipped", "Device 00:1A:7D:DA:71:1Z Odd\nDevice 0=:1A:7D:DA:71:13 X\n", 0, false, "hw:1,0"},
      {"leading blanks and CRLF", "  Device\t00:1A:7D:DA:71:13\r\n", 0, false,
       "bluealsa:DEV=00:1A:7D:DA:71:13,PROFILE=a2dp"},
      {"other lines only", "Controller 00:1A:7D:DA:71:13 hci0\nDevices 00:1A:7D:DA:71:13 x\n", 0, false, "hw:1,0"},
      {"no headset", "", 0, false, "hw:1,0"},
      {"tool failed", "Device 00:1A:7D:DA:71:13 X\n", 1, false, "hw:1,0"},
      {"tool hangs", "Device 00:1A:7D:DA:71:13 X\n", 0, true, "hw:1,0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    tools_.set_output("bluetoothctl", c.output);
    tools_.set_exit("bluetoothctl", c.exit);
    if (c.hang) {
      tools_.set_hang("bluetoothctl", kHangSeconds);
      // The cut limit ends the hung bluetoothctl, and its output is then ignored.
      timing_.tool_limit = kCut;
    }
    LogCapture log(log::ostinar());
    EXPECT_EQ(choose_sink_device("hw:1,0", timing_), c.chosen);
    // bluetoothctl is asked exactly once per row, whatever it answers.
    EXPECT_EQ(tools_.calls(), std::vector<std::string>{"bluetoothctl devices Connected"});
    // The routing line is expected only when the choice differs from the configured device.
    bool routed = c.chosen != "hw:1,0";
    EXPECT_EQ(log.has("info routing PulseAudio to connected Bluetooth headset (" + c.chosen + ")"), routed)
        << log.text();
  }
}

// A headset that is already the configured device is chosen again but not logged.
TEST_F(Bluetooth, SameHeadsetAsConfiguredIsNotAnnounced) {
  tools_.set_output("bluetoothctl", "Device 00:1A:7D:DA:71:13 X\n");
  LogCapture log(log::ostinar());
  std::string device = "bluealsa:DEV=00:1A:7D:DA:71:13,PROFILE=a2dp";
  EXPECT_EQ(choose_sink_device(device, timing_), device);
  EXPECT_EQ(log.text(), "");
}

}  // namespace
}  // namespace quavermix::daemon
