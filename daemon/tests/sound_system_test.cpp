// The real quavermixd in a private mount namespace with its own real PulseAudio server, the
// fake engine as its engine program and fake Bluetooth tools on PATH.
#include <gtest/gtest.h>

#include <signal.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/support/fake_tools.hpp"
#include "testing/support/process.hpp"
#include "testing/support/pulse_home.hpp"
#include "testing/support/unix_client.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Process;

// Both sockets live in the sandbox's private /tmp: the daemon's client socket and the PulseAudio
// server the daemon starts.
const fs::path kSocket = "/tmp/quavermix.sock";
const fs::path kPulseSocket = "/tmp/quavermix-pulse.sock";

// Binds port 0 on loopback so the kernel picks a free port, then returns that number. The acceptor
// closes on return, freeing the port for the daemon's --ws-port.
std::uint16_t free_port() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::address_v4::loopback(), 0});
  return a.local_endpoint().port();
}

// Signal 0 delivers nothing, so ESRCH means no process with this pid exists any more.
bool process_gone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The number after "(pid " in the first line holding `text`.
int pid_after(const std::string& log, const std::string& text) {
  auto at = log.find(text);
  if (at == std::string::npos) return -1;
  at = log.find("(pid ", at);
  // The search for "(pid " starts at `text`, so "ostinar started (pid 812)" yields 812; stoi stops
  // at the closing parenthesis. Returns -1 when either piece is absent.
  return at == std::string::npos ? -1 : std::stoi(log.substr(at + 5));
}

class SoundSystem : public ::testing::Test {
 protected:
  // Two empty files stand in for the playback nodes of cards 0 and 1, and the engine folder's
  // "ostinar" is a link to the fake engine.
  void SetUp() override {
    if (!testing::in_sandbox()) GTEST_SKIP() << "needs testing/sandbox";
    testing::clear_pulse_environment();
    testing::make_pulse_home("/tmp/quavermix-pulse-home");
    fs::create_directories("/dev/snd");
    testing::write_file("/dev/snd/pcmC0D0p", "");
    testing::write_file("/dev/snd/pcmC1D0p", "");
    fs::create_directories(dir_.path() / "engine");
    fs::create_symlink(testing::build_dir() / "testing" / "fake-engine" / "fake-engine",
                       dir_.path() / "engine" / "ostinar");
  }
  // Stops the stream before the daemon, and kills a daemon a failed assertion left running.
  void TearDown() override {
    stream_.reset();
    if (daemon_) daemon_->signal(SIGKILL);
  }

  void start() {
    // The fake tools' bin comes first, so the daemon's bluetoothctl, pidof and hciattach are the
    // recording ones.
    std::string path = tools_.bin().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    daemon_ = std::make_unique<Process>(
        std::vector<std::string>{(testing::build_dir() / "daemon" / "quavermixd").string(), "--cache-dir", "cache",
                                 "--ostinar-dir", "engine", "--ws-port", std::to_string(free_port())},
        dir_.path(),
        std::vector<std::string>{"QUAVERMIX_LOG_STYLE=never", "PATH=" + path,
                                 "QUAVERMIX_FAKE_ENGINE_ARGS=" + (dir_.path() / "engine-args").string()});
  }

  // pactl against the daemon's server.
  std::string pactl(const std::string& args) {
    // 2>&1 keeps pactl's error text in the returned string.
    std::string cmd = "PULSE_SERVER=unix:" + kPulseSocket.string() + " pactl " + args + " 2>&1";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      ::pclose(p);
    }
    return out;
  }
  // "<sink name>\t<module arguments>" of the sink the one test stream plays into.
  std::string stream_target() {
    std::istringstream inputs(pactl("list short sink-inputs"));
    std::string index, sink;
    // The first short sink-input line begins with the input's index and its sink's index. An empty
    // sink means no stream is playing.
    inputs >> index >> sink;
    if (sink.empty()) return "no stream";
    std::istringstream sinks(pactl("list short sinks"));
    for (std::string line; std::getline(sinks, line);) {
      std::istringstream words(line);
      std::string i, name, driver;
      words >> i >> name;
      if (i != sink) continue;
      std::istringstream modules(pactl("list short modules"));
      for (std::string m; std::getline(modules, m);) {
        if (m.find("module-alsa-sink\tsink_name=" + name + " ") == std::string::npos) continue;
        while (!m.empty() && (m.back() == '\t' || m.back() == ' ')) m.pop_back();
        // Keeps only the module arguments after "sink_name=<name> " (10 is the length of
        // "sink_name="). For example, "out\tdevice=hw:1,0 tsched=0".
        return name + "\t" + m.substr(m.find("sink_name=") + 10 + name.size() + 1);
      }
      // The sink exists but no alsa-sink module names it.
      return name + "\t?";
    }
    return "unknown sink";
  }
  void play() {
    stream_ = std::make_unique<Process>(std::vector<std::string>{"/usr/bin/pacat", "--playback", "/dev/zero"},
                                        fs::path(), std::vector<std::string>{"PULSE_SERVER=unix:" + kPulseSocket.string()});
    auto deadline = std::chrono::steady_clock::now() + 5s;
    // pacat connects asynchronously, so this polls for up to 5 s until its stream shows up.
    while (stream_target() == "no stream" && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
  }

  testing::TempDir dir_;
  testing::FakeTools tools_{dir_.path(), {"bluetoothctl", "pidof", "hciattach"}};
  std::unique_ptr<Process> daemon_, stream_;
};

TEST_F(SoundSystem, BringsUpItsServerSwitchesOutputsAndLeavesNoOrphan) {
  start();
  ASSERT_TRUE(daemon_->wait_for_stderr("ostinar started (pid", 15s)) << daemon_->stderr_text();
  std::string log = daemon_->stderr_text();
  int pulse = pid_after(log, "pulseaudio started on default");
  int engine = pid_after(log, "ostinar started");
  ASSERT_GT(pulse, 0) << log;
  ASSERT_GT(engine, 0) << log;
  // At start the daemon asks only for connected Bluetooth devices.
  EXPECT_EQ(tools_.calls(), std::vector<std::string>{"bluetoothctl devices Connected"});
  EXPECT_TRUE(fs::exists(dir_.path() / "cache" / "pulse.pa"));
  EXPECT_TRUE(daemon_->wait_for_stderr("ostinar websocket connected", 10s)) << daemon_->stderr_text();

  testing::UnixClient ui(kSocket);
  ASSERT_TRUE(ui.connected());
  ASSERT_TRUE(ui.read_until("\"output\":\"Loa\""));

  play();
  ASSERT_EQ(stream_target(), "out\tdevice=default rate=48000");

  ui.write("{\"cmd\":\"set_output_device\",\"device\":\"/dev/snd/pcmC1D0p\"}\n");
  ASSERT_TRUE(ui.read_until("\"output\":\"/dev/snd/pcmC1D0p\"", 15s)) << daemon_->stderr_text();
  // The node /dev/snd/pcmC1D0p becomes device hw:1,0, and the sink is reloaded with tsched=0.
  EXPECT_EQ(stream_target(), "out\tdevice=hw:1,0 tsched=0");
  EXPECT_TRUE(daemon_->wait_for_stderr("audio output switched to hw:1,0", 30s));

  // A card the machine does not have cannot be opened: the stream stays where it was.
  ui.write("{\"cmd\":\"set_output_device\",\"device\":\"/dev/snd/pcmC9D0p\"}\n");
  const std::string error =
      "pactl load-module module-alsa-sink sink_name=out device=hw:9,0 tsched=0: Failure: Module initialization failed";
  auto failed = ui.read_until("\"message\":\"Không đổi được đầu ra: " + error + "\"", 15s);
  ASSERT_TRUE(failed) << daemon_->stderr_text();
  // The reply carrying the error still names card 1 as the output.
  EXPECT_NE(failed->find("\"output\":\"/dev/snd/pcmC1D0p\""), std::string::npos) << *failed;
  EXPECT_EQ(stream_target(), "out\tdevice=hw:1,0 tsched=0");
  EXPECT_TRUE(daemon_->wait_for_stderr("switch output: " + error, 30s));

  // The stream goes first, so pacat holds nothing open while the daemon shuts its server down.
  stream_.reset();
  daemon_->signal(SIGTERM);
  auto status = daemon_->wait(10s);
  ASSERT_TRUE(status) << daemon_->stderr_text();
  EXPECT_EQ(*status, 0);
  // The Process is destroyed before the checks, so the pids are checked only after the daemon
  // itself has been waited on.
  daemon_.reset();
  EXPECT_TRUE(process_gone(pulse)) << "pulseaudio outlived the daemon";
  EXPECT_TRUE(process_gone(engine)) << "the engine outlived the daemon";
}

}  // namespace
}  // namespace quavermix::daemon
