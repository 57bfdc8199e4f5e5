// quavermix-ui as a whole, headless, against a fake daemon on /tmp/quavermix.sock: buttons go in
// through the FIFO at /dev/input/event0, the command lines it writes and its screenshots come
// out. Runs inside testing/sandbox --input 1, so /tmp and /dev/input are private to the case
// (the case adds a second FIFO, event1, of its own).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ipc/codec.hpp"
#include "testing/fake-daemon/fake_daemon.hpp"
#include "testing/support/jpeg_fixture.hpp"
#include "ui/cover/crop_scale.hpp"
#include "ui/cover/jpeg_file.hpp"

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

// Follows the UI's screenshots, which come every 4 s and are written in one piece by the frame
// loop itself, between drawing a frame and showing it: by the time the UI reads the input of a
// frame, every shot of an earlier frame is on disk whole.
class ShotWatch {
 public:
  explicit ShotWatch(fs::path folder) : folder_(std::move(folder)) {}

  // The first shot not started yet. Taken once the UI has read an action's input, every shot
  // from it on shows a frame that handled the action.
  std::size_t upcoming() const {
    std::size_t i = 0;
    while (fs::exists(path(i))) ++i;
    return i;
  }
  // Whether shot `i` is written whole by `end`.
  bool wait_for(std::size_t i, std::chrono::steady_clock::time_point end) const {
    for (;;) {
      std::error_code ec;
      if (fs::file_size(path(i), ec) == kShotBytes && !ec) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
  }
  fs::path path(std::size_t i) const { return folder_ / shot_name(i); }

 private:
  fs::path folder_;
};

// Writes button events into two FIFOs the UI takes for input devices. At the start of each frame
// the UI reads every device until it is empty, one device after the other in a fixed order, and
// it sees a button as pressed when it is held in a frame and was not in the frame before. So a
// press and its release must land in frames of their own, and the release soon (a button held
// for 400 ms repeats), however slow the frames are. The press goes to the device read last and
// the release, once the press is read, to the one read first: so the release is read in a later
// frame, normally the next one.
class Gamepad {
 public:
  Gamepad() {
    ::mkfifo(kDevices[1], 0600);  // the sandbox makes the first
    for (int i = 0; i < 2; ++i) fds_[i] = ::open(kDevices[i], O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  ~Gamepad() {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  bool ok() const { return fds_[0] >= 0 && fds_[1] >= 0; }
  // Learns the order from the UI's "input:" lines, which it prints as it opens the devices.
  bool learn_order(const fs::path& ui_stdout) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      const std::string out = slurp(ui_stdout);
      const auto at0 = out.find(std::string("input: ") + kDevices[0]);
      const auto at1 = out.find(std::string("input: ") + kDevices[1]);
      if (at0 != std::string::npos && at1 != std::string::npos) {
        first_ = fds_[at0 < at1 ? 0 : 1];
        last_ = fds_[at0 < at1 ? 1 : 0];
        return true;
      }
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(10ms);
    }
  }
  void press(std::uint16_t code) {
    send(last_, code, 1);
    send(first_, code, 0);
    // Before the next press: the release's frame is done with the last device once a report
    // there, and then one on the first device, have been read.
    send(last_, 0, 0, EV_SYN);
    send(first_, 0, 0, EV_SYN);
  }
  // A key that ends the UI in the frame that reads it: no release, which could share that frame.
  void press_last(std::uint16_t code) { send(last_, code, 1); }

 private:
  static constexpr const char* kDevices[2] = {"/dev/input/event0", "/dev/input/event1"};

  // Writes one event and its report, and waits until the UI has read them.
  static void send(int fd, std::uint16_t code, std::int32_t value, std::uint16_t type = EV_KEY) {
    input_event ev[2]{};
    ev[0].type = type;
    ev[0].code = code;
    ev[0].value = value;
    ev[1].type = EV_SYN;
    ev[1].code = SYN_REPORT;
    ASSERT_EQ(::write(fd, ev, sizeof ev), static_cast<ssize_t>(sizeof ev));
    const auto end = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      int unread = 0;
      ASSERT_EQ(::ioctl(fd, FIONREAD, &unread), 0);
      if (unread == 0) return;
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "the UI does not read key " << code << " (" << value << ")";
      std::this_thread::sleep_for(1ms);
    }
  }
  int fds_[2] = {-1, -1};
  int first_ = -1, last_ = -1;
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
  // What the daemon tells the UI first.
  ipc::State initial = daemon_state();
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
    auto d = FakeDaemon::start("/tmp/quavermix.sock", initial);
    ASSERT_TRUE(d.ok()) << d.error();
    daemon = std::move(d).value();
    pad.emplace();
    ASSERT_TRUE(pad->ok()) << "no /dev/input/event0 FIFO (the sandbox's --input 1)";
    ui.emplace(work, shots);
    ASSERT_TRUE(ui->started());
    ASSERT_TRUE(pad->learn_order(work / "stdout.txt")) << "the UI opened no two input devices";
  }

  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "quavermix-ui stdout:\n" << slurp(work / "stdout.txt") << "stderr:\n" << slurp(work / "stderr.txt");
    }
  }

  // Generous: the UI starts, connects and answers slowly on a loaded machine.
  std::string next_line() {
    auto line = daemon->next_line(30s);
    return line ? *line : "(no line)";
  }

  // The first screenshot of a frame drawn after the keys pressed so far were handled.
  Shot next_shot() {
    return shot_showing([](const Shot&) { return true; }, "");
  }
  // The first screenshot from now on that shows what `shown` looks for: for what the UI does on
  // its own time (a daemon message to take in, a cover to decode), whose frame a key press does
  // not mark. Gives the last one seen when none does within a minute.
  Shot shot_showing(const std::function<bool(const Shot&)>& shown, const std::string& what) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    std::optional<Shot> last;
    for (std::size_t i = watch.upcoming(); watch.wait_for(i, end); ++i) {
      auto shot = decode_shot(slurp(watch.path(i)));
      if (!shot) {
        ADD_FAILURE() << "cannot decode " << watch.path(i);
        break;
      }
      if (shown(*shot)) return *shot;
      last = std::move(shot);
    }
    if (last) {
      ADD_FAILURE() << "no screenshot within a minute shows " << what;
      return *last;
    }
    ADD_FAILURE() << "no screenshot in " << shots;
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
  shot_showing([](const Shot& s) { return s.rgb(43, 380 + 11) == kRaised && s.rgb(43, 380 + 64 + 11) == kRaised; },
               "the two results' icons");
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
  pad->press_last(kA);
  EXPECT_EQ(next_line(), R"({"cmd":"quit"})");
  EXPECT_EQ(ui->wait_exit(30s), std::optional<int>(0));
  const std::string out = slurp(work / "stdout.txt");
  EXPECT_NE(out.find("Quavermix UI 0.1.0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("UI exit\n"), std::string::npos) << out;
  EXPECT_EQ(daemon->connections(), 1);
  // Nothing else was written.
  EXPECT_FALSE(daemon->next_line(100ms));
}

// Starts before the phone has picked the device: the connect screen first.
class UiSystemFromConnect : public UiSystem {
 protected:
  UiSystemFromConnect() {
    initial.phase = ipc::Phase::WaitingForLogin;
    initial.track.reset();
    initial.message = "Ostinar: waiting for a Spotify Connect login";
  }
};

std::string browse_line(std::uint64_t id, ipc::BrowseKind kind) {
  auto line = ipc::encode_line(ipc::Command{ipc::BrowseRequest{id, std::move(kind)}});
  line.pop_back();
  return line;
}

TEST_F(UiSystemFromConnect, ConnectScreenThenHomeTilesAndTheLibraryList) {
  using K = ipc::BrowseKind;
  {
    const Shot shot = shot_showing([](const Shot& s) { return s.rgb(941, 350) == kRaised; }, "the phone");
    EXPECT_EQ(shot.rgb(941, 350), kRaised);   // the phone's frame
    EXPECT_EQ(shot.rgb(1000, 400), kFooter);  // its screen
    EXPECT_EQ(shot.rgb(957, 242), kAccent);   // the highlighted device entry
    EXPECT_EQ(shot.rgb(2, 700), kFooter);
  }
  EXPECT_FALSE(daemon->next_line(100ms));  // nothing is asked for before the player is ready

  // Ready: the feed is asked for; four tiles with covers, of which three are asked for at once.
  auto ready = daemon_state();
  daemon->set_state(ready);
  ASSERT_EQ(next_line(), browse_line(1, K{K::Home{false}}));
  ipc::HomeSection recent{ipc::HomeSectionKind::Recent, {}, std::nullopt};
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    recent.items.push_back({"a" + n, "spotify:album:a" + n, "Album " + n, "Artist " + n,
                            "http://127.0.0.1/covers/a" + n + ".jpg"});
  }
  ipc::HomeSection radio{ipc::HomeSectionKind::ArtistRadio,
                         {{"r", "spotify:station:artist:r", "Radio", "Mix", std::nullopt}}, std::nullopt};
  daemon->send(ipc::ServerMsg{ipc::BrowseReply{1, {ipc::HomeFeed{"Nguyễn An", {recent, radio}}}}});
  for (std::uint64_t id = 2; id <= 4; ++id) {
    EXPECT_EQ(next_line(), browse_line(id, K{K::Cover{"http://127.0.0.1/covers/a" + std::to_string(id - 2) + ".jpg"}}));
  }
  EXPECT_FALSE(daemon->next_line(300ms));  // three in flight at most
  // The answered covers are real files of one colour each: the tiles show them.
  const std::uint8_t tile_rgb[3][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}};
  std::uint32_t first_tile = 0;
  fs::create_directories("/tmp/covers");
  for (std::uint64_t id = 2; id <= 4; ++id) {
    const std::uint8_t* c = tile_rgb[id - 2];
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 64 * 64; ++i) rgb.insert(rgb.end(), {c[0], c[1], c[2]});
    const std::string file = "/tmp/covers/" + std::to_string(id) + ".jpg";
    std::ofstream(file, std::ios::binary) << testing::make_jpeg(64, 64, rgb, false, false);
    if (id == 2) {
      const auto decoded = decode_jpeg_file(file);
      ASSERT_TRUE(decoded);
      first_tile = crop_scale_square(decoded->rgb.data(), 64, 64, 150, kFormatRgb).pixels[75 * 150 + 75] & 0xFFFFFF;
    }
    const std::string url = "http://127.0.0.1/covers/a" + std::to_string(id - 2) + ".jpg";
    daemon->send(ipc::ServerMsg{ipc::BrowseReply{id, {ipc::BrowseResult::Cover{url, file}}}});
  }
  EXPECT_EQ(next_line(), browse_line(5, K{K::Cover{"http://127.0.0.1/covers/a3.jpg"}}));
  daemon->send(ipc::ServerMsg{ipc::BrowseReply{5, {ipc::BrowseResult::Error{"404"}}}});
  {
    const Shot shot =
        shot_showing([&](const Shot& s) { return s.rgb(24 + 75, 190 + 20) == first_tile; }, "the first tile's cover");
    EXPECT_EQ(shot.rgb(24 - 5, 300), kRaised);         // the selection frame around the first tile
    EXPECT_EQ(shot.rgb(194 - 5, 300), kBackground);
    EXPECT_EQ(shot.rgb(24 + 5, 280 + 190 + 100), 0x8EE6B0u);  // the radio tile's first accent
    EXPECT_EQ(shot.rgb(1000, 615), kPanel);             // the mini player
  }
  EXPECT_FALSE(daemon->next_line(100ms));  // no cover is asked for twice

  // The Library: playlists asked for once, three rows, the cursor on the second.
  pad->press(kR1);
  EXPECT_EQ(next_line(), browse_line(6, K{K::Playlists{0, 50}}));
  ipc::BrowsePage page;
  page.items = {{"p0", "spotify:playlist:p0", "Nhạc Việt", "Quavermix", std::nullopt},
                {"p1", "spotify:playlist:p1", "Road trip", "Quavermix", std::nullopt},
                {"p2", "spotify:playlist:p2", "Focus", "Quavermix", std::nullopt}};
  page.total = 3;
  daemon->send(ipc::ServerMsg{ipc::BrowseReply{6, {page}}});
  shot_showing([](const Shot& s) { return s.rgb(40 + 3, 120 + 64 * 2 + 8 + 3) == kRaised; }, "the third row");
  pad->press(kDown);
  {
    const Shot shot = next_shot();
    EXPECT_EQ(shot.rgb(30, 120 + 64 + 28), kPanel);      // the second row selected
    EXPECT_EQ(shot.rgb(30, 120 + 28), kBackground);
    EXPECT_EQ(shot.rgb(40 + 3, 120 + 64 * 2 + 8 + 3), kRaised);  // the third row's icon box
    EXPECT_EQ(shot.rgb(24 + 5, 86), kRaised);            // the Playlists chip
  }
  pad->press(kA);  // opens the playlist
  EXPECT_EQ(next_line(), browse_line(7, K{K::PlaylistTracks{"p1", 0, 50}}));
  EXPECT_FALSE(daemon->next_line(100ms));
}

// The current track's cover file, decoded by the UI itself: 48 pixels in the mini player on
// Home, 380 on Now playing, each pixel as the UI's own scaling gives it.
TEST_F(UiSystem, ShowsTheNowPlayingCover) {
  ASSERT_EQ(next_line(), R"({"cmd":"browse","id":1,"kind":{"kind":"home","refresh":false}})");
  daemon->send(ipc::ServerMsg{ipc::BrowseReply{1, {ipc::HomeFeed{}}}});

  // Quadrants red, green, magenta and white, 400 x 300: the centred square starts at x = 50.
  constexpr std::uint32_t w = 400, h = 300;
  std::vector<std::uint8_t> rgb;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const bool right = x >= w / 2, bottom = y >= h / 2;
      const std::uint8_t r = !right || bottom ? 240 : 20, g = right ? 240 : 20, b = bottom ? 240 : 20;
      rgb.insert(rgb.end(), {r, g, b});
    }
  const fs::path cover = "/tmp/ui-covers/now.jpg";
  fs::create_directories(cover.parent_path());
  std::ofstream(cover, std::ios::binary) << testing::make_jpeg(w, h, rgb, false, true);
  const auto decoded = decode_jpeg_file(cover.string());
  ASSERT_TRUE(decoded);
  const Thumbnail large = crop_scale_square(decoded->rgb.data(), w, h, 380, kFormatRgb);
  const Thumbnail small = crop_scale_square(decoded->rgb.data(), w, h, 48, kFormatRgb);
  const auto px = [](const Thumbnail& t, int x, int y) { return t.pixels[std::size_t(y) * t.width + x] & 0xFFFFFF; };

  ipc::State with_cover = daemon_state();
  with_cover.track->cover_path = cover.string();
  daemon->set_state(with_cover);
  {
    // Home: the mini player's thumbnail at (24, 620), once the state is in and the cover decoded.
    const Shot shot = shot_showing([&](const Shot& s) { return s.rgb(24 + 4, 620 + 4) == px(small, 4, 4); },
                                   "the mini player's cover");
    for (const auto& [x, y] : std::initializer_list<std::pair<int, int>>{{4, 4}, {44, 4}, {4, 44}, {44, 44}, {23, 23}})
      EXPECT_EQ(shot.rgb(24 + x, 620 + y), px(small, x, y)) << x << "," << y;
    EXPECT_GT(shot.rgb(28, 624) >> 16, 0xC0u);          // red corner
    EXPECT_LT(shot.rgb(28, 624) & 0xFF, 0x40u);
  }
  pad->press(kSelect);
  {
    // Now playing: the 380 thumbnail at (48, 178), decoded at that size on its own time.
    const Shot shot =
        shot_showing([&](const Shot& s) { return s.rgb(48 + 10, 178 + 10) == px(large, 10, 10); }, "the large cover");
    for (const auto& [x, y] :
         std::initializer_list<std::pair<int, int>>{{10, 10}, {370, 10}, {10, 370}, {370, 370}, {189, 189}, {190, 190}})
      EXPECT_EQ(shot.rgb(48 + x, 178 + y), px(large, x, y)) << x << "," << y;
    EXPECT_GT(shot.rgb(48 + 370, 178 + 10) >> 8 & 0xFF, 0xC0u);  // green corner
    EXPECT_LT(shot.rgb(48 + 370, 178 + 10) >> 16, 0x40u);
  }
  // The cover goes away with the path: the placeholder again.
  daemon->set_state(daemon_state());
  shot_showing([](const Shot& s) { return s.rgb(60, 190) == kRaised; }, "the placeholder");
  EXPECT_EQ(slurp(work / "stderr.txt").find("cover: cannot decode"), std::string::npos);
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
    const Shot shot = shot_showing([](const Shot& s) { return s.rgb(10, 300) != kDimmedBackground; }, "no queue");
    EXPECT_EQ(shot.rgb(10, 300), kBackground);
    EXPECT_EQ(shot.rgb(1240, 100), kBackground);
    EXPECT_EQ(shot.rgb(1240, 300), kBackground);
  }
  pad->press_last(kB);  // B on the connect screen leaves the UI
  EXPECT_EQ(ui->wait_exit(30s), std::optional<int>(0));
}

}  // namespace
}  // namespace quavermix::ui
