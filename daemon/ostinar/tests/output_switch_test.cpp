/*
 * Tests switch_output and run_pactl against a real sound server started by the SoundServerTest
 * fixture, read back through pactl's short listings. play starts a pacat stream from /dev/zero
 * into the server the way the engine plays, and helpers report the loaded sink modules' arguments
 * and the sink of the single stream. Switching must reload the "out" sink with the new device
 * while the stream survives and stays on it; a device that fails to open or is refused must leave
 * the current module as it was.
 */
#include <chrono>
#include <thread>

#include "daemon/base/log.hpp"
#include "daemon/ostinar/output_switch.hpp"
#include "testing/support/log_capture.hpp"
#include "daemon/ostinar/tests/sound_server_fixture.hpp"

namespace quavermix::daemon {
namespace {

using namespace std::chrono_literals;

// The first two words of each line of a "pactl list short" answer.
std::vector<std::pair<std::string, std::string>> rows(const std::string& text) {
  // Lines are split on whitespace; for sink inputs the second word is the index of the sink the
  // stream plays into, and blank lines are skipped.
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string a, b;
    words >> a >> b;
    if (!a.empty()) out.emplace_back(a, b);
  }
  return out;
}

class OutputSwitch : public SoundServerTest {
 public:
  void SetUp() override {
    SoundServerTest::SetUp();
    // On failure the server's own log is shown.
    ASSERT_TRUE(bring_up(server_)) << testing::read_file(config_.cache_dir / "pulse.log");
  }
  void TearDown() override {
    // The stream is dropped before the server it plays into.
    stream_.reset();
    server_.reset();
    SoundServerTest::TearDown();
  }

  // A test stream playing into the server, as the engine would.
  void play() {
    SpawnOptions o("pacat", {"--playback", "/dev/zero"});
    o.env.emplace_back("PULSE_SERVER", "unix:" + socket().string());
    o.out = Stdio::null();
    o.err = Stdio::null();
    auto child = Child::spawn(o);
    ASSERT_TRUE(child) << child.error();
    stream_.emplace(std::move(*child));
    // The stream may register late, so the listing is polled every 50 ms for up to 5 s before
    // requiring exactly one.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (rows(pactl({"list", "short", "sink-inputs"})).empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    ASSERT_EQ(rows(pactl({"list", "short", "sink-inputs"})).size(), 1u);
  }
  // The module arguments of every loaded sink module, by module name.
  std::vector<std::string> sink_modules() {
    std::vector<std::string> out;
    std::istringstream in(pactl({"list", "short", "modules"}));
    for (std::string line; std::getline(in, line);) {
      // Only ALSA and null sink modules are kept, without the index before the first tab; trailing
      // tabs and spaces are trimmed so the text compares exactly.
      if (line.find("module-alsa-sink") != std::string::npos || line.find("module-null-sink") != std::string::npos)
        out.push_back(line.substr(line.find('\t') + 1));
    }
    for (auto& l : out)
      while (!l.empty() && (l.back() == '\t' || l.back() == ' ')) l.pop_back();
    return out;
  }
  // The name of the sink the only stream plays into.
  std::string stream_sink() {
    auto inputs = rows(pactl({"list", "short", "sink-inputs"}));
    // Any count other than one yields a marker that no sink name can equal, so the check fails
    // with the count shown.
    if (inputs.size() != 1) return "<" + std::to_string(inputs.size()) + " streams>";
    // The stream's sink index from sink-inputs is matched against the index column of sinks.
    for (const auto& [index, name] : rows(pactl({"list", "short", "sinks"})))
      if (index == inputs[0].second) return name;
    return "<unknown sink " + inputs[0].second + ">";
  }

  std::optional<Child> server_, stream_;
};

TEST_F(OutputSwitch, MovesThePlayingStreamToTheNewDevice) {
  play();
  ASSERT_EQ(stream_sink(), "out");
  LogCapture log(log::ostinar());
  Status switched = switch_output(socket(), "default", "hw:1,0");
  ASSERT_TRUE(switched) << switched.error();
  // A hardware device is loaded with tsched=0, while "default" is loaded with rate=48000, as in
  // the pulse script.
  EXPECT_EQ(sink_modules(), std::vector<std::string>{"module-alsa-sink\tsink_name=out device=hw:1,0 tsched=0"});
  EXPECT_EQ(stream_sink(), "out");
  EXPECT_TRUE(log.has("info audio output switched to hw:1,0")) << log.text();
  // try_wait returning nothing means pacat is still running.
  EXPECT_TRUE(stream_ && !stream_->try_wait()) << "the stream survived the switch";

  ASSERT_TRUE(switch_output(socket(), "hw:1,0", "default"));
  EXPECT_EQ(sink_modules(), std::vector<std::string>{"module-alsa-sink\tsink_name=out device=default rate=48000"});
  EXPECT_EQ(stream_sink(), "out");
}

TEST_F(OutputSwitch, NothingPlayingStillReloadsOut) {
  ASSERT_TRUE(switch_output(socket(), "default", "hw:2,0"));
  EXPECT_EQ(sink_modules(), std::vector<std::string>{"module-alsa-sink\tsink_name=out device=hw:2,0 tsched=0"});
  EXPECT_NE(pactl({"list", "short", "sinks"}).find("\tout\t"), std::string::npos);
  // No sink named "hold" is left after the switch.
  EXPECT_EQ(pactl({"list", "short", "sinks"}).find("\thold\t"), std::string::npos);
}

TEST_F(OutputSwitch, DeviceThatCannotOpenLeavesTheCurrentOne) {
  play();
  LogCapture log(log::ostinar());
  Status switched = switch_output(socket(), "default", "hw:9,0");
  ASSERT_FALSE(switched);
  // The error carries the whole pactl command and the server's failure text.
  EXPECT_EQ(switched.error(),
            "pactl load-module module-alsa-sink sink_name=out device=hw:9,0 tsched=0: Failure: Module initialization failed");
  EXPECT_EQ(sink_modules(), std::vector<std::string>{"module-alsa-sink\tsink_name=out device=default rate=48000"});
  EXPECT_EQ(stream_sink(), "out");
  EXPECT_EQ(log.text().find("switched"), std::string::npos);
}

// A device text that would add words to the module arguments never reaches pactl, and the
// playing stream is not touched at all.
TEST_F(OutputSwitch, RefusedDeviceTextChangesNothing) {
  play();
  std::string modules_before = pactl({"list", "short", "modules"});
  Status switched = switch_output(socket(), "default", "hw:1,0 sink_name=evil");
  ASSERT_FALSE(switched);
  EXPECT_NE(switched.error().find("refused device name"), std::string::npos) << switched.error();
  EXPECT_EQ(pactl({"list", "short", "modules"}), modules_before);
  EXPECT_EQ(stream_sink(), "out");
}

TEST_F(OutputSwitch, WithoutAServerEveryStepFailsAndTheLoadErrorIsTold) {
  // With the server stopped every pactl call fails; only the load error's prefix is checked, since
  // the text after it comes from pactl.
  server_.reset();
  Status switched = switch_output(socket(), "default", "hw:1,0");
  ASSERT_FALSE(switched);
  const std::string head = "pactl load-module module-alsa-sink sink_name=out device=hw:1,0 tsched=0: ";
  EXPECT_EQ(switched.error().substr(0, head.size()), head) << switched.error();
  EXPECT_GT(switched.error().size(), head.size());
}

TEST(Pactl, StartFailureHasItsOwnText) {
  // PATH points at an empty directory so pactl cannot be found, and is restored before the
  // assertion, which would otherwise return with PATH still changed.
  const char* old = std::getenv("PATH");
  std::string saved = old ? old : "";
  testing::TempDir empty;
  ::setenv("PATH", empty.path().c_str(), 1);
  auto r = run_pactl("/nonexistent.sock", {"info"});
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "pactl: No such file or directory");
}

}  // namespace
}  // namespace quavermix::daemon
