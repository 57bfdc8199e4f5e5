// The daemon's own duties on the real program: hardware buttons through a FIFO standing in
// for /dev/input/event0, game detection from the process table, the menu music of the
// firmware's settings file under /mnt/UDISK and the sleep timer, with the fake engine on
// 127.0.0.1 where playback matters.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "daemon/tests/sandbox_case.hpp"
#include "testing/fake-engine/fake_engine.hpp"
#include "testing/support/process.hpp"
#include "testing/support/unix_client.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quavermix::testing::FakeEngine;
using quavermix::testing::Process;
using quavermix::testing::TempDir;
using testing::run_in_sandbox;

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

class Duties : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!quavermix::testing::in_sandbox()) GTEST_SKIP() << "needs testing/sandbox";
  }
  // Without an engine port the client talks to a port nobody listens on.
  std::unique_ptr<Process> start_daemon(std::vector<std::string> args = {}, std::uint16_t engine_port = 1) {
    args.insert(args.begin(), (quavermix::testing::build_dir() / "daemon" / "quavermixd").string());
    args.insert(args.end(), {"--no-spawn", "--ws-port", std::to_string(engine_port)});
    auto d = std::make_unique<Process>(args, dir_.path(), std::vector<std::string>{"QUAVERMIX_LOG_STYLE=never"});
    EXPECT_TRUE(d->wait_for_stderr("quavermixd 0.1.0 starting"));
    return d;
  }
  // The daemon linked to `engine`, which has logged in and plays; the menu music (35 in the
  // settings file) is muted by then, which shows the daemon has taken in the playing state.
  // Null when that did not happen.
  std::unique_ptr<Process> start_playing(FakeEngine& engine);
  // A stand-in process: a copy of sleep under `name` (which becomes its process name),
  // holding `open_file` open when given.
  static std::unique_ptr<Process> stand_in(const std::string& name, const std::string& open_file = "") {
    fs::path prog = fs::path("/tmp") / name;
    fs::copy_file("/bin/sleep", prog, fs::copy_options::overwrite_existing);
    std::string script = open_file.empty() ? "exec \"$0\" 600" : "exec \"$0\" 600 <" + open_file;
    return std::make_unique<Process>(std::vector<std::string>{"/bin/sh", "-c", script, prog.string()});
  }
  TempDir dir_;
};

// Waits until the engine has received `frame`, `times` times in all.
bool wait_frame(const FakeEngine& engine, const std::string& frame, std::size_t times = 1,
                std::chrono::milliseconds timeout = 10s) {
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto all = engine.received();
    if (static_cast<std::size_t>(std::count(all.begin(), all.end(), frame)) >= times) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

const std::string kPause = R"({"command":"pause","type":"command"})";
const std::string kPlay = R"({"command":"play","type":"command"})";
const std::string kLoggedIn = R"({"type":"auth_state","logged_in":true,"is_active":true,"device_name":"C"})";
const std::string kPlaying = R"({"type":"playback_state","status":"playing","item":null})";

const fs::path kSettings = "/mnt/UDISK/system.json";
std::string settings_with(const std::string& volume) {
  return "{\n\t\"volume\": 12,\n\t\"bgmvol\": " + volume + ",\n\t\"theme\": \"x\"\n}\n";
}

std::unique_ptr<Process> Duties::start_playing(FakeEngine& engine) {
  quavermix::testing::write_file(kSettings, settings_with("35"));
  auto d = start_daemon({}, engine.port());
  if (!engine.wait_connections(1, 10s)) return nullptr;
  engine.send(kLoggedIn);
  engine.send(kPlaying);
  if (!d->wait_for_stderr("quavermixd::bgm: bgm: menu music muted (was 35)")) {
    ADD_FAILURE() << d->stderr_text();
    return nullptr;
  }
  return d;
}

// The writing end of an input FIFO, opened once the daemon's input thread reads it.
class InputFifo {
 public:
  explicit InputFifo(const fs::path& path) {
    auto end = std::chrono::steady_clock::now() + 10s;
    while ((fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(20ms);
    if (fd_ >= 0) ::fcntl(fd_, F_SETFL, 0);
  }
  ~InputFifo() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool open() const { return fd_ >= 0; }
  void key(std::uint16_t code, std::int32_t value) {
    char r[24] = {};
    std::uint16_t type = 1;
    std::memcpy(r + 16, &type, 2);
    std::memcpy(r + 18, &code, 2);
    std::memcpy(r + 20, &value, 4);
    ASSERT_EQ(::write(fd_, r, sizeof r), 24);
  }

 private:
  int fd_ = -1;
};

constexpr std::uint16_t kSelect = 314, kStart = 315;

TEST_F(Duties, SelectStartHoldStopsThePlayerOnce) {
  if (!run_in_sandbox({"--input", "1", "--pid"})) return;
  auto launcher = stand_in("MainUI");
  FakeEngine engine({});
  auto d = start_playing(engine);
  ASSERT_TRUE(d);
  InputFifo input("/dev/input/event0");
  ASSERT_TRUE(input.open());

  input.key(kSelect, 1);
  std::this_thread::sleep_for(1s);
  input.key(kStart, 1);
  input.key(kStart, 2);  // auto-repeat changes nothing
  EXPECT_TRUE(d->wait_for_stderr("player stopped; daemon idle", 10s)) << d->stderr_text();
  EXPECT_TRUE(wait_frame(engine, kPause));
  EXPECT_TRUE(engine.wait_disconnected(5s));  // the engine link is stopped
  EXPECT_EQ(quavermix::testing::read_file(kSettings), settings_with("35"));
  std::this_thread::sleep_for(2s);  // held on: nothing more
  input.key(kStart, 0);
  input.key(kStart, 1);  // held again while stopped: no engine, nothing to stop
  std::this_thread::sleep_for(2500ms);

  std::string log = d->stderr_text();
  EXPECT_EQ(count(log, "SELECT+START held: stopping"), 1u) << log;
  EXPECT_EQ(count(log, "player stopped; daemon idle"), 1u) << log;
  EXPECT_EQ(count(log, "game detected"), 0u) << log;
  d->signal(SIGTERM);
  EXPECT_EQ(d->wait(), 0);
}

TEST_F(Duties, SelectStartHoldDoesNothingWhileAUiIsOpen) {
  if (!run_in_sandbox({"--input", "1", "--pid"})) return;
  auto launcher = stand_in("MainUI");
  auto d = start_daemon();
  quavermix::testing::UnixClient ui("/tmp/quavermix.sock");
  ASSERT_TRUE(ui.read_line());
  InputFifo input("/dev/input/event0");
  ASSERT_TRUE(input.open());
  input.key(kStart, 1);
  input.key(kSelect, 1);
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(count(d->stderr_text(), "SELECT+START held"), 0u) << d->stderr_text();

  // Once the UI is gone the same hold stops the player. The daemon may see the close after the
  // next hold began, so hold again until it has.
  input.key(kStart, 0);
  input.key(kSelect, 0);
  ui.close();
  bool stopped = false;
  for (int attempt = 0; attempt < 3 && !stopped; ++attempt) {
    std::this_thread::sleep_for(500ms);  // a 100 ms tick sees both released: the next press is a new hold
    input.key(kStart, 1);
    input.key(kSelect, 1);
    stopped = d->wait_for_stderr("SELECT+START held: stopping", 15s);
    input.key(kStart, 0);
    input.key(kSelect, 0);
  }
  EXPECT_TRUE(stopped) << d->stderr_text();
}

TEST_F(Duties, StandInProcessesCountAsGameAndLauncher) {
  if (!run_in_sandbox({"--pid"})) return;
  quavermix::testing::write_file("/dev/fb0", "");
  auto launcher = stand_in("MainUI");
  auto ignored = stand_in("emu-ignored", "/dev/fb0");
  auto d = start_daemon({"--game-ignore", "x,emu-ignored"});
  std::this_thread::sleep_for(2500ms);  // five ticks: a game would have been confirmed
  EXPECT_EQ(count(d->stderr_text(), "game detected"), 0u) << d->stderr_text();

  // Its name carries a line break: the log line must not be split by it.
  auto game = stand_in("game\nforged", "/dev/fb0");
  std::string want = "quavermixd::game: game detected: game\\nforged (pid " + std::to_string(game->pid()) +
                     ") has /dev/fb0 open";
  EXPECT_TRUE(d->wait_for_stderr(want)) << d->stderr_text();
  game.reset();  // killed
  EXPECT_TRUE(d->wait_for_stderr("quavermixd::game: game ended")) << d->stderr_text();

  launcher->signal(SIGSTOP);
  EXPECT_TRUE(d->wait_for_stderr("game detected: MainUI is stopped or not running")) << d->stderr_text();
  launcher->signal(SIGCONT);
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(count(d->stderr_text(), "game ended"), 2u) << d->stderr_text();
}

TEST_F(Duties, MenuMusicMutedWhenPlaybackStartsAndRestoredAtSigterm) {
  FakeEngine engine({});
  auto d = start_playing(engine);
  ASSERT_TRUE(d);
  EXPECT_EQ(quavermix::testing::read_file(kSettings), settings_with("0"));
  EXPECT_EQ(quavermix::testing::read_file(dir_.path() / "cache" / "bgmvol.saved"), "35");

  d->signal(SIGTERM);
  EXPECT_EQ(d->wait(), 0);
  EXPECT_EQ(quavermix::testing::read_file(kSettings), settings_with("35"));
  EXPECT_FALSE(fs::exists(dir_.path() / "cache" / "bgmvol.saved"));
  EXPECT_FALSE(fs::exists("/mnt/UDISK/system.json.quavermix"));
}

TEST_F(Duties, SleepTimerPausesPlayback) {
  if (!run_in_sandbox({"--pid"})) return;
  auto launcher = stand_in("MainUI");  // no game either: only the timer pauses here
  FakeEngine engine({});
  auto d = start_playing(engine);
  ASSERT_TRUE(d);
  quavermix::testing::UnixClient ui("/tmp/quavermix.sock");
  ASSERT_TRUE(ui.read_until("\"playing\":true"));
  const auto all = engine.received();
  const auto pauses = static_cast<std::size_t>(std::count(all.begin(), all.end(), kPause));
  ASSERT_TRUE(ui.write("{\"cmd\":\"set_sleep_timer\",\"minutes\":0}\n"));
  EXPECT_TRUE(ui.read_until("\"sleep_timer_secs_left\":0,\"sleep_timer_minutes\":0"));
  EXPECT_TRUE(wait_frame(engine, kPause, pauses + 1)) << d->stderr_text();
  EXPECT_TRUE(ui.read_until("\"sleep_timer_secs_left\":null,\"sleep_timer_minutes\":null"));
  EXPECT_TRUE(d->wait_for_stderr("sleep timer: paused playback"));
}

TEST_F(Duties, GamePausesPlaybackAndItsEndResumesIt) {
  if (!run_in_sandbox({"--pid"})) return;
  quavermix::testing::write_file("/dev/fb0", "");
  auto launcher = stand_in("MainUI");
  FakeEngine engine({});
  auto d = start_playing(engine);
  ASSERT_TRUE(d);

  auto game = stand_in("retroarch", "/dev/fb0");
  EXPECT_TRUE(d->wait_for_stderr("pausing for game")) << d->stderr_text();
  EXPECT_TRUE(wait_frame(engine, kPause));
  engine.send(R"({"type":"playback_changed","status":"paused"})");
  game.reset();
  EXPECT_TRUE(d->wait_for_stderr("resuming after game")) << d->stderr_text();
  EXPECT_TRUE(wait_frame(engine, kPlay));
}

TEST_F(Duties, MenuMusicSavedByAnEarlierRunIsRestoredAtSigterm) {
  if (!run_in_sandbox({"--pid"})) return;
  const fs::path settings = "/mnt/UDISK/system.json";
  const std::string muted = "{\n\t\"bgmvol\":  0,\n\t\"lang\": \"vi\"\n}";
  quavermix::testing::write_file(settings, muted);
  quavermix::testing::write_file(dir_.path() / "cache" / "bgmvol.saved", "35\n");
  auto d = start_daemon();
  // No launcher in this process table: game detection, the last step of every tick, reports it
  // on the third. By then start-up and three ticks, the menu-music one among them, have left the
  // menu music alone.
  ASSERT_TRUE(d->wait_for_stderr("quavermixd::game: game detected: MainUI is stopped or not running", 30s))
      << d->stderr_text();
  EXPECT_EQ(quavermix::testing::read_file(settings), muted);
  EXPECT_TRUE(fs::exists(dir_.path() / "cache" / "bgmvol.saved"));
  d->signal(SIGTERM);
  EXPECT_EQ(d->wait(), 0);
  EXPECT_EQ(quavermix::testing::read_file(settings), "{\n\t\"bgmvol\":  35,\n\t\"lang\": \"vi\"\n}");
  EXPECT_FALSE(fs::exists(dir_.path() / "cache" / "bgmvol.saved"));
  EXPECT_FALSE(fs::exists("/mnt/UDISK/system.json.quavermix"));
  EXPECT_NE(d->stderr_text().find("quavermixd::bgm: bgm: menu music restored to 35"), std::string::npos)
      << d->stderr_text();
}

}  // namespace
}  // namespace quavermix::daemon
