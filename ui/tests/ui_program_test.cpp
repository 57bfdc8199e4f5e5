// The real quavermix-ui, run headless inside the sandbox (no /dev/dri, no /dev/fb0 there).
//
// TODO(lead): once the daemon connection is merged, add a case with a fake daemon listening on
// /tmp/quavermix.sock that checks the UI connects and sends commands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

// The child's environment is copied from this, so it must be the parent's full environment list.
extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Built from the build-folder macro, so the test always runs the program that was just built,
// whatever the working folder.
const std::string kProgram = std::string(QUAVERMIX_BUILD_DIR) + "/ui/quavermix-ui";
const std::string kRes = std::string(QUAVERMIX_SOURCE_DIR) + "/res";

// One run of the program with its standard output and error gathered as they come.
class UiProcess {
 public:
  // Every inherited QUAVERMIX_ variable is dropped and only env_extra adds them back, so each case
  // sets exactly the variables it means to; the SANDBOX flag that SetUp checks is not passed on.
  UiProcess(const std::vector<std::string>& env_extra, const std::string& cwd = "/tmp") {
    int out[2], err[2];
    // O_CLOEXEC keeps these ends out of the child; dup2 onto descriptors 1 and 2 gives copies
    // without that flag, so the child holds only its stdout and stderr.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      if (!std::string_view(*e).starts_with("QUAVERMIX_")) env.emplace_back(*e);
    }
    env.insert(env.end(), env_extra.begin(), env_extra.end());
    std::vector<char*> envp;
    // envp points into the strings of env, which must stay alive until posix_spawn returns.
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = kProgram;
    char* argv[] = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The glibc chdir action starts the child in cwd without touching the test process's own
    // folder.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // The write ends are closed before the error check so that, once the child exits, nothing
    // holds them open and each reader sees end of file.
    if (rc != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    // One thread per stream, each owning and closing its read end; without them a chatty child
    // could fill a pipe and stall.
    readers_.emplace_back([this, fd = out[0]] { gather(fd, out_); });
    readers_.emplace_back([this, fd = err[0]] { gather(fd, err_); });
  }

  // A child that is still running is killed and reaped first, which closes the pipes so the join
  // below cannot hang.
  ~UiProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (auto& t : readers_) t.join();
  }

  bool wait_for_stdout(const std::string& text, std::chrono::milliseconds limit) { return wait_for(out_, text, limit); }
  bool wait_for_stderr(const std::string& text, std::chrono::milliseconds limit) { return wait_for(err_, text, limit); }

  void signal(int signo) { ::kill(pid_, signo); }

  // The exit status, or -1 when it had to be killed after `limit`.
  int wait_exit(std::chrono::milliseconds limit) {
    // Polls without blocking every 10 ms; on timeout pid_ is kept, so the destructor still kills
    // and reaps the child.
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(10ms);
    }
    // Cleared once reaped so the destructor neither signals a reused pid nor joins the readers
    // twice.
    pid_ = -1;
    for (auto& t : readers_) t.join();
    readers_.clear();
    // A death by signal is reported shell-style, for example SIGTERM (15) as 143, so it never
    // equals the 0 a clean quit gives.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string out() {
    std::lock_guard lock(mutex_);
    return out_;
  }
  std::string err() {
    std::lock_guard lock(mutex_);
    return err_;
  }

 private:
  // Reads until end of file or an error, retrying EINTR; each chunk is appended under the mutex
  // and wakes every waiter.
  void gather(int fd, std::string& into) {
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::lock_guard lock(mutex_);
      into.append(buf, static_cast<std::size_t>(n));
      changed_.notify_all();
    }
    ::close(fd);
  }

  // The predicate is checked before any wait, so text that already arrived returns true at once;
  // false means it was still absent after limit.
  bool wait_for(const std::string& stream, const std::string& text, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return stream.find(text) != std::string::npos; });
  }

  pid_t pid_ = -1;
  // Guards out_ and err_, which the reader threads append to while the test thread reads them.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_, err_;
  std::vector<std::thread> readers_;
};

// The exact stderr of a start with neither a DRM card nor a framebuffer, as in the sandbox.
const char* const kHeadlessNotices =
    "drm unavailable (open /dev/dri/card0: No such file or directory), trying /dev/fb0\n"
    "Notice: open /dev/fb0: No such file or directory, running headless\n";

class UiProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cases create nodes under /dev/input and files under /tmp, so they only run in the
    // private sandbox.
    if (!std::getenv("QUAVERMIX_SANDBOX")) GTEST_SKIP() << "needs testing/sandbox (private /dev and /tmp)";
    if (!fs::exists(kRes + "/fonts/BeVietnamPro-Bold.ttf")) GTEST_SKIP() << "run scripts/setup for res/fonts";
  }
};

TEST_F(UiProgram, RunsHeadlessAndEachQuitSignalEndsIt) {
  // A fresh process per signal; each must end with status 0 and print only the version and exit
  // lines.
  for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
    UiProcess ui({"QUAVERMIX_RES=" + kRes});
    ASSERT_TRUE(ui.wait_for_stderr("input disabled\n", 20s)) << ui.err();
    ASSERT_TRUE(ui.wait_for_stdout("Quavermix UI 0.1.0\n", 30s));
    ui.signal(signo);
    EXPECT_EQ(ui.wait_exit(10s), 0) << strsignal(signo);
    EXPECT_EQ(ui.out(), "Quavermix UI 0.1.0\nUI exit\n");
    EXPECT_EQ(ui.err(), std::string(kHeadlessNotices) + "Notice: no /dev/input/event* nodes, input disabled\n");
  }
}

TEST_F(UiProgram, FifoInputNodesDoNotBlockStartUp) {
  fs::create_directories("/dev/input");
  // A plain open of a FIFO for reading waits for a writer that never comes here, so start-up only
  // gets through if the program opens these nodes without blocking.
  for (auto name : {"/dev/input/event0", "/dev/input/event-pad"}) ASSERT_EQ(::mkfifo(name, 0600), 0) << name;
  // Removes the nodes even when an assertion above returns early.
  struct Cleanup {
    ~Cleanup() {
      fs::remove("/dev/input/event0");
      fs::remove("/dev/input/event-pad");
    }
  } cleanup;
  UiProcess ui({"QUAVERMIX_RES=" + kRes});
  EXPECT_TRUE(ui.wait_for_stdout("input: /dev/input/event0 (L2 axis None, R2 axis None)\n", 20s)) << ui.out();
  EXPECT_TRUE(ui.wait_for_stdout("input: /dev/input/event-pad (L2 axis None, R2 axis None)\n", 30s)) << ui.out();
  ui.signal(SIGTERM);
  EXPECT_EQ(ui.wait_exit(10s), 0);
  // Only the headless notices: the "input disabled" line must not appear once event nodes exist.
  EXPECT_EQ(ui.err(), kHeadlessNotices);
}

TEST_F(UiProgram, ScreenshotShowsTheFrame) {
  UiProcess ui({"QUAVERMIX_RES=" + kRes, "QUAVERMIX_SHOT_DIR=/tmp/shots/new"});
  auto deadline = std::chrono::steady_clock::now() + 30s;
  // Polls every 50 ms for up to 30 s for the first shot.
  while (!fs::exists("/tmp/shots/new/shot-000.png") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(fs::exists("/tmp/shots/new/shot-000.png")) << ui.err();
  ui.signal(SIGTERM);  // the shot in progress is finished before the program leaves
  ASSERT_EQ(ui.wait_exit(10s), 0);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, "/tmp/shots/new/shot-000.png")) << image.message;
  image.format = PNG_FORMAT_RGB;
  // RGB is three bytes a pixel, so 1280 by 720 needs 2,764,800 bytes.
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  ASSERT_EQ(image.width, 1280u);
  ASSERT_EQ(image.height, 720u);
  // The start-up screen (no daemon here): the theme's background, the line under the header
  // and the footer band.
  struct Point {
    std::size_t x, y;
    int grey;
  };
  // Each point is an x, a y and the grey level all three channels must have.
  for (auto [x, y, grey] : {Point{0, 0, 0x12}, Point{1279, 0, 0x12}, Point{640, 55, 0x26}, Point{1279, 719, 0x0A},
                            Point{2, 700, 0x0A}}) {
    // Row-major, three bytes a pixel: (1279, 719) starts at (719 * 1280 + 1279) * 3 = 2,764,797,
    // the last pixel.
    const std::uint8_t* p = &rgb[(y * 1280 + x) * 3];
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{grey, grey, grey})) << x << "," << y;
  }
}

TEST_F(UiProgram, FrameRateIsReportedAfterTenSeconds) {
  const auto spawned = std::chrono::steady_clock::now();
  UiProcess ui({"QUAVERMIX_RES=" + kRes});
  ASSERT_TRUE(ui.wait_for_stderr("running headless", 30s)) << ui.err();
  // Taken after the headless notice, so the 15 s bound below leaves room for start-up time that
  // the report does not count.
  const auto display_open = std::chrono::steady_clock::now();  // the count starts a little later
  ASSERT_TRUE(ui.wait_for_stdout("fps: ", 30s)) << ui.out();
  const auto reported = std::chrono::steady_clock::now();
  // Measured from spawn, so the first report cannot come before ten seconds of running.
  EXPECT_GE(reported - spawned, 10s);
  EXPECT_LT(reported - display_open, 15s);
  ui.signal(SIGTERM);
  ASSERT_EQ(ui.wait_exit(10s), 0);
  std::smatch m;
  std::string out = ui.out();
  // The rate must sit on its own line with exactly one decimal, such as "fps: 59.9".
  ASSERT_TRUE(std::regex_search(out, m, std::regex("\nfps: ([0-9]+\\.[0-9])\n"))) << out;
  // Headless frames are paced by the timer: never faster than 60 a second, and every one counts.
  EXPECT_LE(std::stod(m[1]), 60.1);
  // Far below 60, so it fails only when frames are lost or the report is miscounted.
  EXPECT_GE(std::stod(m[1]), 20.0);
}

TEST_F(UiProgram, NoResourceFolderExitsWithStatus1) {
  fs::create_directories("/tmp/empty-cwd");
  // An empty working folder and a QUAVERMIX_RES that does not exist leave the program no font
  // folder.
  UiProcess ui({"QUAVERMIX_RES=/tmp/nowhere"}, "/tmp/empty-cwd");
  // Status 1 with only the version line on stdout: the program prints its banner before it looks
  // for resources.
  EXPECT_EQ(ui.wait_exit(20s), 1);
  EXPECT_EQ(ui.out(), "Quavermix UI 0.1.0\n");
  EXPECT_EQ(ui.err(), "cannot find the res/fonts folder (set QUAVERMIX_RES)\n");
}

}  // namespace
