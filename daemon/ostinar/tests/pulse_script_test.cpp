/*
 * Tests pulse_script, the device-text checks and write_pulse_script. The script's first line loads
 * the "out" ALSA sink with the device, adding rate=48000 for "default" and tsched=0 for any other
 * device, followed by fixed lines for the socket, idle suspend, the Bluetooth modules and the
 * default sink. Three functions check device texts and must accept or refuse each one alike.
 */
#include <gtest/gtest.h>

#include "daemon/ostinar/device_text.hpp"
#include "daemon/ostinar/pulse_script.hpp"
#include "testing/support/process.hpp"

namespace quavermix::daemon {
namespace {

TEST(PulseScript, ByteForByte) {
  struct Case {
    std::string device;
    std::string first_line;
  } cases[] = {
      {"default", "load-module module-alsa-sink sink_name=out device=default rate=48000\n"},
      {"hw:1,0", "load-module module-alsa-sink sink_name=out device=hw:1,0 tsched=0\n"},
      {"bluealsa:DEV=00:1A:7d:DA:71:13,PROFILE=a2dp",
       "load-module module-alsa-sink sink_name=out device=bluealsa:DEV=00:1A:7d:DA:71:13,PROFILE=a2dp tsched=0\n"},
  };
  for (const auto& c : cases) {
    auto script = pulse_script(c.device, "/tmp/quavermix-pulse.sock");
    ASSERT_TRUE(script) << script.error();
    EXPECT_EQ(*script, c.first_line +
                           "load-module module-native-protocol-unix auth-anonymous=1 socket=/tmp/quavermix-pulse.sock\n"
                           "load-module module-suspend-on-idle timeout=2\n"
                           "load-module module-bluetooth-policy\n"
                           "load-module module-bluetooth-discover\n"
                           "set-default-sink out\n");
  }
}

// Device texts come from the command line and from UI commands; in the script or a pactl
// argument they must stay one word.
TEST(DeviceText, RefusesWhatCouldAddWordsOrLines) {
  struct Case {
    std::string device;
    bool ok;
  } cases[] = {
      {"default", true},
      {"hw:1,0", true},
      {"hw:a-b_c.d,0", true},
      {"bluealsa:DEV=00:1A:7D:DA:71:13,PROFILE=a2dp", true},
      {"", false},
      {"hw:1 0", false},
      {"hw:1,0\nload-module module-cli-protocol-tcp", false},
      {"hw:1,0\tx", false},
      {"hw:\"1\",0", false},
      {"hw:'1',0", false},
      {"hw:1,0\\ x", false},
      {"hw:1,0 sink_name=evil", false},
      {"device=hw:1,0", false},
      {std::string("hw:1\0,0", 7), false},
      {"hw:1\x7f,0", false},
      {"bluealsa:DEV=00:1A:7D:DA:71:1G,PROFILE=a2dp", false},
      {"bluealsa:DEV=00:1A:7D:DA:71:13,PROFILE=a2dp x", false},
      {"bluealsa:DEV=00:1A:7D:DA:71:13,PROFILE=sco", false},
  };
  for (const auto& c : cases) {
    // check_device_text, alsa_sink_args and pulse_script must agree on every row, so no path lets
    // a refused text through.
    EXPECT_EQ(bool(check_device_text(c.device)), c.ok) << c.device;
    EXPECT_EQ(bool(alsa_sink_args(c.device)), c.ok) << c.device;
    EXPECT_EQ(bool(pulse_script(c.device, "/tmp/quavermix-pulse.sock")), c.ok) << c.device;
  }
  // The refused text is echoed in the error without its newline.
  auto refused = check_device_text("hw:1,0\nx");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().find('\n'), std::string::npos) << "the refused text is shown without its control bytes";
}

// An address is six pairs of hex digits, in either case, joined by colons; wrong lengths, dashes
// or non-hex characters are refused.
TEST(DeviceText, BluetoothAddressIsSixHexPairs) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"00:1A:7D:DA:71:13", true}, {"aa:bb:cc:dd:ee:ff", true}, {"00:1A:7D:DA:71:1", false},
      {"00:1A:7D:DA:71:133", false}, {"00-1A-7D-DA-71-13", false}, {"00:1A:7D:DA:7:113", false},
      {"0g:1A:7D:DA:71:13", false}, {"::::::::::::::::::", false}, {"00:1A:7D:DA:71:1=", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_bluetooth_address(c.text), c.ok) << c.text;
}

TEST(PulseScript, WrittenWholeAndReplaced) {
  testing::TempDir dir;
  auto path = dir.path() / "pulse.pa";
  // A 5000-byte file replaced by a short text must hold only that text, so the old tail does not
  // survive the write.
  testing::write_file(path, std::string(5000, 'x'));
  ASSERT_TRUE(write_pulse_script(path, "short\n"));
  EXPECT_EQ(testing::read_file(path), "short\n");
  auto failed = write_pulse_script(dir.path() / "missing" / "pulse.pa", "x");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "No such file or directory");
}

}  // namespace
}  // namespace quavermix::daemon
