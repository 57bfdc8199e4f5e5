// The daemon's own duties on the real program: hardware buttons through a FIFO standing in
// for /dev/input/event0, game detection from the process table, and the menu music of the
// firmware's settings file under /mnt/UDISK.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "daemon/tests/sandbox_case.hpp"
#include "testing/support/process.hpp"
#include "testing/support/unix_client.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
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
  std::unique_ptr<Process> start_daemon(std::vector<std::string> args = {}) {
    args.insert(args.begin(), (quavermix::testing::build_dir() / "daemon" / "quavermixd").string());
    args.insert(args.end(), {"--no-spawn", "--ws-port", "1"});
    auto d = std::make_unique<Process>(args, dir_.path(), std::vector<std::string>{"QUAVERMIX_LOG_STYLE=never"});
    EXPECT_TRUE(d->wait_for_stderr("quavermixd 0.1.0 starting"));
    return d;
  }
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
  auto d = start_daemon();
  InputFifo input("/dev/input/event0");
  ASSERT_TRUE(input.open());

  input.key(kSelect, 1);
  std::this_thread::sleep_for(1s);
  input.key(kStart, 1);
  input.key(kStart, 2);  // auto-repeat changes nothing
  EXPECT_TRUE(d->wait_for_stderr("player stopped; daemon idle", 10s)) << d->stderr_text();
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

TEST_F(Duties, MenuMusicSavedByAnEarlierRunIsRestoredAtSigterm) {
  const fs::path settings = "/mnt/UDISK/system.json";
  const std::string muted = "{\n\t\"bgmvol\":  0,\n\t\"lang\": \"vi\"\n}";
  quavermix::testing::write_file(settings, muted);
  quavermix::testing::write_file(dir_.path() / "cache" / "bgmvol.saved", "35\n");
  auto d = start_daemon();
  std::this_thread::sleep_for(500ms);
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
