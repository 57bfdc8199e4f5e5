// quavermix-ui as a whole, headless, against a fake daemon on /tmp/quavermix.sock: buttons go in
// through the FIFO at /dev/input/event0, the command lines it writes and its screenshots come
// out. Runs inside testing/sandbox --input 1, so /tmp and /dev/input are private to the case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ipc/codec.hpp"
#include "testing/fake-daemon/fake_daemon.hpp"

namespace quavermix::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeDaemon;

constexpr const char* kUiBinary = QUAVERMIX_BUILD_DIR "/ui/quavermix-ui";
constexpr const char* kResDir = QUAVERMIX_SOURCE_DIR "/res";
constexpr int kWidth = 1280, kHeight = 720;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The RGB of a screenshot (one IDAT chunk holding a zlib stream, as the UI writes them).
struct Shot {
  std::vector<unsigned char> raw;  // rows of a filter byte and width * 3 bytes
  std::uint32_t rgb(int x, int y) const {
    const auto* p = &raw[static_cast<std::size_t>(y) * (1 + kWidth * 3) + 1 + static_cast<std::size_t>(x) * 3];
    return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  }
};

std::optional<Shot> decode_shot(const std::string& png) {
  const auto at = png.find("IDAT");
  if (png.size() < 33 || at == std::string::npos || at < 4) return std::nullopt;
  const auto* len_bytes = reinterpret_cast<const unsigned char*>(png.data() + at - 4);
  const std::size_t len = std::size_t{len_bytes[0]} << 24 | std::size_t{len_bytes[1]} << 16 |
                          std::size_t{len_bytes[2]} << 8 | len_bytes[3];
  if (at + 4 + len > png.size()) return std::nullopt;
  Shot shot;
  shot.raw.resize(static_cast<std::size_t>(kHeight) * (1 + kWidth * 3));
  uLongf out_len = shot.raw.size();
  if (::uncompress(shot.raw.data(), &out_len, reinterpret_cast<const Bytef*>(png.data() + at + 4), len) != Z_OK ||
      out_len != shot.raw.size()) {
    return std::nullopt;
  }
  return shot;
}

constexpr std::uintmax_t kShotBytes = 8 + 25 + 12 + 2765741 + 12;  // a 1280 x 720 screenshot

std::string shot_name(std::size_t i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "shot-%03zu.png", i);
  return buf;
}

// Follows the UI's screenshots, which come every 4 s. Taking one holds up the frame loop for a
// while (long in a sanitizer build), and the frame after such a pause sees every event written
// meanwhile at once; so key presses keep clear of the moments a shot is due.
class ShotWatch {
 public:
  explicit ShotWatch(fs::path folder) : folder_(std::move(folder)) {}

  bool complete(std::size_t i) const {
    std::error_code ec;
    return fs::file_size(folder_ / shot_name(i), ec) == kShotBytes && !ec;
  }
  // Waits until shot `i` has been written whole.
  bool wait_for(std::size_t i, std::chrono::seconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!complete(i)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
    note_done();
    return true;
  }
  // Returns at a moment when no shot is due for at least `need`.
  void wait_clear(std::chrono::milliseconds need) {
    note_done();
    if (!last_done_) {
      wait_for(0);
    } else if (std::chrono::steady_clock::now() + need > *last_done_ + kSafeAfterShot) {
      wait_for(done_);
    }
  }
  std::size_t done() const { return done_; }
  fs::path path(std::size_t i) const { return folder_ / shot_name(i); }

 private:
  // The next shot is due 4 s after the previous was taken, which is before it was written.
  static constexpr auto kSafeAfterShot = 3200ms;
  void note_done() {
    while (complete(done_)) {
      ++done_;
      last_done_ = std::chrono::steady_clock::now();
    }
  }
  fs::path folder_;
  std::size_t done_ = 0;
  std::optional<std::chrono::steady_clock::time_point> last_done_;
};

// Writes gamepad events into the FIFO the UI reads as its input device.
class Gamepad {
 public:
  explicit Gamepad(ShotWatch& shots) : shots_(shots), fd_(::open("/dev/input/event0", O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}
  ~Gamepad() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // Press and release, each held for several frames so the UI sees both edges.
  void press(std::uint16_t code) {
    shots_.wait_clear(2 * kHold);
    event(code, 1);
    std::this_thread::sleep_for(kHold);
    event(code, 0);
    std::this_thread::sleep_for(kHold);
  }

 private:
  static constexpr auto kHold = 200ms;
  void event(std::uint16_t code, std::int32_t value) {
    input_event ev[2]{};
    ev[0].type = EV_KEY;
    ev[0].code = code;
    ev[0].value = value;
    ev[1].type = EV_SYN;
    ev[1].code = SYN_REPORT;
    ASSERT_EQ(::write(fd_, ev, sizeof ev), static_cast<ssize_t>(sizeof ev));
  }
  ShotWatch& shots_;
  int fd_;
};

constexpr std::uint16_t kA = 305, kB = 304, kX = 308, kY = 307, kL1 = 310, kR1 = 311, kSelect = 314, kMenu = 316, kUp = 103,
                        kDown = 108, kLeft = 105, kRight = 106;

ipc::State daemon_state() {
  ipc::State s;
  s.phase = ipc::Phase::Ready;
  s.device_name = "TrimUI Smart Pro S";
  s.track = ipc::Track{"spotify:track:now", "Bài đang phát", "Ca sĩ", "Album", 200000, std::nullopt, false};
  s.position_ms = 60000;
  s.position_stamp_ms = 0;
  s.volume = 40;
  s.output = "Loa";
  s.available_outputs = {{"usb", "USB DAC"}};
  s.queue = {{"spotify:track:q1", "Tiếp theo", "A"}, {"spotify:track:q2", "Sau nữa", "B"}};
  return s;
}

class UiProcess {
 public:
  UiProcess(const fs::path& work, const fs::path& shots) {
    const std::string res = std::string("QUAVERMIX_RES=") + kResDir;
    const std::string shot = "QUAVERMIX_SHOT_DIR=" + shots.string();
    std::vector<std::string> env_strings = {res, shot, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, (work / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (work / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {const_cast<char*>(kUiBinary), nullptr};
    if (::posix_spawn(&pid_, kUiBinary, &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~UiProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  // The exit status once the process has ended within `timeout`.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
};

class UiSystem : public ::testing::Test {
 protected:
  fs::path work = "/tmp/ui-work";
  fs::path shots = "/tmp/ui-shots";
  std::unique_ptr<FakeDaemon> daemon;
  ShotWatch watch{shots};
  std::optional<Gamepad> pad;
  std::optional<UiProcess> ui;
  std::size_t shots_taken = 0;

  void SetUp() override {
    if (!std::getenv("QUAVERMIX_SANDBOX")) GTEST_SKIP() << "runs only inside testing/sandbox";
    if (!fs::exists(fs::path(kResDir) / "fonts" / "BeVietnamPro-Bold.ttf")) {
      GTEST_SKIP() << "no fonts in res/fonts (run scripts/setup)";
    }
    fs::create_directories(work);
    auto d = FakeDaemon::start("/tmp/quavermix.sock", daemon_state());
    ASSERT_TRUE(d.ok()) << d.error();
    daemon = std::move(d).value();
    pad.emplace(watch);
    ASSERT_TRUE(pad->ok()) << "no /dev/input/event0 FIFO (the sandbox's --input 1)";
    ui.emplace(work, shots);
    ASSERT_TRUE(ui->started());
  }

  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "quavermix-ui stdout:\n" << slurp(work / "stdout.txt") << "stderr:\n" << slurp(work / "stderr.txt");
    }
  }

  std::string next_line() {
    auto line = daemon->next_line(5s);
    return line ? *line : "(no line)";
  }

  // The first screenshot taken after now, decoded.
  Shot next_shot() {
    std::this_thread::sleep_for(100ms);  // the keys just pressed are in a frame by now
    std::size_t index = 0;
    while (fs::exists(watch.path(index))) ++index;
    if (watch.wait_for(index)) {
      if (auto shot = decode_shot(slurp(watch.path(index)))) return *shot;
    }
    ADD_FAILURE() << "no screenshot " << watch.path(index);
    return Shot{std::vector<unsigned char>(static_cast<std::size_t>(kHeight) * (1 + kWidth * 3))};
  }
};

// On the keyboard: moves from (row, col) to the key, the way the UI moves (Up and Down cut the
// column to the new row).
struct KeyboardWalk {
  Gamepad& pad;
  int row = 0, col = 0;
  static int row_len(int r) { return r == 0 ? 10 : r == 1 ? 9 : r == 2 ? 7 : 4; }
  void to(int r, int c) {
    while (row != r) {
      pad.press(row < r ? kDown : kUp);
      row += row < r ? 1 : -1;
      col = std::min(col, row_len(row) - 1);
    }
    for (; col < c; ++col) pad.press(kRight);
    for (; col > c; --col) pad.press(kLeft);
  }
  void type(const std::string& letters) {
    static const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    for (char ch : letters) {
      for (int r = 0; r < 3; ++r) {
        if (const char* at = std::strchr(rows[r], ch)) to(r, static_cast<int>(at - rows[r]));
      }
      pad.press(kA);
    }
  }
};

constexpr std::uint32_t kBackground = 0x121212, kPanel = 0x181818, kRaised = 0x2A2A2A, kRaisedStrong = 0x333333,
                        kWhite = 0xFFFFFF, kAccent = 0x2ECC71, kFooter = 0x0A0A0A, kDimmedBackground = 0x050505;

TEST_F(UiSystem, ReachesEveryScreenAndWritesTheCommands) {
  using ipc::encode_line;
  // Connected: the Home tab asks for the feed once; an empty feed ends that.
  const std::string home = next_line();
  ASSERT_EQ(home, R"({"cmd":"browse","id":1,"kind":{"kind":"home","refresh":false}})");
  daemon->send(ipc::ServerMsg{ipc::BrowseReply{1, {ipc::HomeFeed{}}}});

  // Now playing.
  pad->press(kSelect);
  {
    const Shot shot = next_shot();
    EXPECT_EQ(shot.rgb(60, 190), kRaised);         // the cover placeholder
    EXPECT_EQ(shot.rgb(850, 430), kWhite);         // the play button
    EXPECT_EQ(shot.rgb(1275, 300), kBackground);
    EXPECT_EQ(shot.rgb(2, 700), kFooter);
  }
  pad->press(kRight);
  EXPECT_EQ(next_line(), R"({"cmd":"next"})");
  pad->press(kY);
  EXPECT_EQ(next_line(), R"({"cmd":"set_shuffle","on":true})");

  // The queue view: the current track and the daemon's two entries; jump to the second.
  pad->press(kX);
  pad->press(kDown);
  pad->press(kDown);
  {
    const Shot shot = next_shot();
    EXPECT_EQ(shot.rgb(10, 300), kDimmedBackground);
    EXPECT_EQ(shot.rgb(1240, 100), kRaised);        // the panel
    EXPECT_EQ(shot.rgb(1240, 144 + 96 + 20), kRaisedStrong);  // row 2 selected
  }
  pad->press(kA);
  EXPECT_EQ(next_line(), R"({"cmd":"next"})");
  EXPECT_EQ(next_line(), R"({"cmd":"next"})");

  // Settings: the USB output, then a 15-minute sleep timer.
  pad->press(kR1);
  {
    const Shot shot = next_shot();
    EXPECT_EQ(shot.rgb(30, 112 + 22), kPanel);    // the cursor on Automatic
    EXPECT_EQ(shot.rgb(496, 112 + 22), kAccent);  // which is the choice in effect
  }
  pad->press(kDown);
  pad->press(kA);
  EXPECT_EQ(next_line(), R"({"cmd":"set_output_device","device":"usb"})");
  for (int i = 0; i < 5; ++i) pad->press(kDown);
  pad->press(kA);
  EXPECT_EQ(next_line(), R"({"cmd":"set_sleep_timer","minutes":15})");

  // Search: type "việt" with Telex (v i e e j t), submit, play the first result.
  pad->press(kL1);
  pad->press(kL1);
  KeyboardWalk walk{*pad};
  walk.type("vieejt");
  walk.to(3, 3);
  pad->press(kA);
  const std::string search = next_line();
  EXPECT_EQ(search, R"({"cmd":"browse","id":2,"kind":{"kind":"search","query":"việt","types":["track"],"limit":10}})");
  ipc::BrowseSearchResults found;
  found.tracks = {{"s1", "spotify:track:s1", "Việt Nam", "Ca sĩ 1", std::nullopt},
                  {"s2", "spotify:track:s2", "Quê hương", "Ca sĩ 2", std::nullopt}};
  daemon->send(ipc::ServerMsg{ipc::BrowseReply{2, {found}}});
  pad->press(kDown);  // from the Go key into the results
  {
    const Shot shot = next_shot();
    EXPECT_EQ(shot.rgb(30, 98), kPanel);             // the query box
    EXPECT_EQ(shot.rgb(30, 400), kPanel);            // the first result selected
    EXPECT_EQ(shot.rgb(30, 464), kBackground);       // the second not
    EXPECT_EQ(shot.rgb(24 + 3 * 158 + 5, 332), kRaised);  // Go no longer highlighted
  }
  pad->press(kA);
  EXPECT_EQ(next_line(), R"({"cmd":"play_tracks","uris":["spotify:track:s1","spotify:track:s2"],"index":0})");
  EXPECT_EQ(slurp(work / "cache" / "search_history.txt"), "việt");

  // Menu, "Stop music and exit": the quit command, then the UI ends.
  pad->press(kMenu);
  pad->press(kDown);
  pad->press(kA);
  EXPECT_EQ(next_line(), R"({"cmd":"quit"})");
  EXPECT_EQ(ui->wait_exit(5s), std::optional<int>(0));
  const std::string out = slurp(work / "stdout.txt");
  EXPECT_NE(out.find("Quavermix UI 0.1.0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("UI exit\n"), std::string::npos) << out;
  EXPECT_EQ(daemon->connections(), 1);
  // Nothing else was written.
  EXPECT_FALSE(daemon->next_line(100ms));
}

// The queue view is part of Now playing: when the player stops being ready it goes with it, and
// the connect screen shows no "B Close" that B would not do.
TEST_F(UiSystem, QueueOverlayIsGoneOnTheConnectScreen) {
  ASSERT_EQ(next_line(), R"({"cmd":"browse","id":1,"kind":{"kind":"home","refresh":false}})");
  daemon->send(ipc::ServerMsg{ipc::BrowseReply{1, {ipc::HomeFeed{}}}});
  pad->press(kSelect);
  pad->press(kX);
  {
    const Shot shot = next_shot();
    EXPECT_EQ(shot.rgb(10, 300), kDimmedBackground);
    EXPECT_EQ(shot.rgb(1240, 100), kRaised);  // the queue panel
  }
  ipc::State connecting = daemon_state();
  connecting.phase = ipc::Phase::Connecting;
  daemon->set_state(connecting);
  {
    const Shot shot = next_shot();
    EXPECT_EQ(shot.rgb(10, 300), kBackground);
    EXPECT_EQ(shot.rgb(1240, 100), kBackground);
    EXPECT_EQ(shot.rgb(1240, 300), kBackground);
  }
  pad->press(kB);  // B on the connect screen leaves the UI
  EXPECT_EQ(ui->wait_exit(5s), std::optional<int>(0));
}

}  // namespace
}  // namespace quavermix::ui
