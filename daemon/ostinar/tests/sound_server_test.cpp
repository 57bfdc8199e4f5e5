/*
 * Tests the PulseAudio bring-up against a real server and against faked failures. In the success
 * case the server starts on a script written to the cache folder and plays into an "out" sink.
 * When no server can start, the bring-up fails quickly and leaves no stale socket. A home that
 * cannot be made private is refused, while the daemon's own home is tightened back to 0700. A
 * server whose socket never appears is killed and reaped. Every test runs on SoundServerTest's
 * temporary folder, and failures print both the captured log and the server's own pulse.log.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "daemon/base/log.hpp"
#include "daemon/ostinar/pulse_script.hpp"
#include "testing/support/log_capture.hpp"
#include "daemon/ostinar/tests/sound_server_fixture.hpp"

namespace quavermix::daemon {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Signal 0 only checks whether the process exists. Only ESRCH counts as gone, so an EPERM answer
// from a live process that belongs to someone else does not.
bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST_F(SoundServerTest, BringsUpTheServerOnItsScript) {
  LogCapture log(log::ostinar());
  std::optional<Child> server;
  ASSERT_TRUE(bring_up(server)) << log.text() << testing::read_file(config_.cache_dir / "pulse.log");
  ASSERT_TRUE(server);
  EXPECT_TRUE(fs::exists(socket()));
  // The script on disk must match exactly what pulse_script builds for the same device and socket.
  EXPECT_EQ(testing::read_file(config_.cache_dir / "pulse.pa"), *pulse_script("default", socket()));
  EXPECT_TRUE(log.has(fmt::format("info pulseaudio started on default (pid {})", server->pid()))) << log.text();
  // The short listing separates fields with tabs, so "\tout\t" only matches a sink named exactly
  // out.
  EXPECT_NE(pactl({"list", "short", "sinks"}).find("\tout\t"), std::string::npos);
  EXPECT_NE(pactl({"list", "short", "modules"}).find("module-alsa-sink\tsink_name=out device=default rate=48000"),
            std::string::npos);
  // Its complaints go to its own log, not ours.
  EXPECT_TRUE(fs::exists(config_.cache_dir / "pulse.log"));
  pid_t pid = server->pid();
  // Resetting the Child must kill and reap the server; the check below needs the pid to be gone,
  // not just a zombie.
  server.reset();
  EXPECT_TRUE(process_gone(pid));
}

// An old socket must never pass for a new server: with no server started the bring-up fails
// at once, and the stale socket is gone.
TEST_F(SoundServerTest, NoServerStartedIsAFailure) {
  // Each case breaks the bring-up in a different way. The log field holds the expected warning,
  // where "{dir}" stands for the temporary folder.
  struct Case {
    const char* name;
    std::function<void(SoundServerTest&)> arrange;
    std::string log;
  } cases[] = {
      {"script cannot be written",
       [](SoundServerTest& t) { t.config_.cache_dir = t.dir_.path() / "missing-cache"; },
       "warning cannot write {dir}/missing-cache/pulse.pa: No such file or directory"},
      {"device text refused", [](SoundServerTest& t) { t.config_.sink_device = "hw:1,0\nload-module x"; },
       "warning cannot write {dir}/cache/pulse.pa: refused device name hw:1,0?load-module x"},
      {"server program missing", [](SoundServerTest& t) { ::setenv("PATH", t.tools_.bin().c_str(), 1); },
       "warning cannot start pulseaudio: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The config is saved so that whatever arrange changed is undone at the end of the loop; PATH
    // is restored separately by put_first_on_path.
    auto saved = config_;
    c.arrange(*this);
    // A leftover socket file is planted before every try; the check below requires that it was
    // removed.
    testing::write_file(socket(), "stale");
    LogCapture log(log::ostinar());
    std::optional<Child> server;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(bring_up(server));
    // Two seconds is far less than a socket wait would take, so a pass shows the code did not
    // wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "no socket wait without a server";
    EXPECT_FALSE(server);
    EXPECT_FALSE(fs::exists(socket()));
    std::string expected = c.log;
    // "{dir}" is 5 characters long. For example, "{dir}/cache/pulse.pa" becomes the temporary
    // folder's path followed by "/cache/pulse.pa".
    if (auto at = expected.find("{dir}"); at != std::string::npos) expected.replace(at, 5, dir_.path().string());
    EXPECT_NE(log.text().find(expected), std::string::npos) << log.text();
    config_ = saved;
    tools_.put_first_on_path();
  }
}

// Its HOME decides which modules and ALSA devices the server loads: it must be ours alone.
TEST_F(SoundServerTest, UnsafeHomeIsRefused) {
  // make builds the home, and why is the error that ensure_private_home must give. An empty why
  // marks a row that cannot run as the current user.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string why;
  } cases[] = {
      {"a file", [](const fs::path& h) { testing::write_file(h, ""); }, "not a directory"},
      {"a symlink to a private folder",
       [](const fs::path& h) {
         fs::create_directories(h.string() + "-real");
         ::chmod((h.string() + "-real").c_str(), 0700);
         fs::create_symlink(h.string() + "-real", h);
       },
       "not a directory"},
      {"someone else's",
       [](const fs::path& h) {
         fs::create_directories(h);
         ::chmod(h.c_str(), 0700);
         // Only root can hand a folder to uid 4321, so without root this row's why is empty.
         if (::geteuid() == 0) (void)::chown(h.c_str(), 4321, 4321);
       },
       ::geteuid() == 0 ? "owned by uid 4321, not 0" : ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The loop skips the row rather than returning, so the other rows still run.
    if (c.why.empty()) continue;  // needs root to hand a folder to someone else
    // &c - cases gives the row index 0, 1 or 2, so each row gets its own folder, from home-0 to
    // home-2.
    fs::path home = dir_.path() / (std::string("home-") + std::to_string(&c - cases));
    c.make(home);
    // Calling .error() directly states that every row must be refused.
    EXPECT_EQ(ensure_private_home(home).error(), c.why);
    config_.paths.pulse_home = home;
    LogCapture log(log::ostinar());
    std::optional<Child> server;
    EXPECT_FALSE(bring_up(server));
    EXPECT_FALSE(server);
    const std::string why = "cannot use " + home.string() + " as the PulseAudio home: " + c.why;
    EXPECT_NE(log.text().find("warning " + why), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("pulseaudio started"), std::string::npos);
    // Where the status text sends the user.
    EXPECT_NE(testing::read_file(config_.cache_dir / "pulse.log").find(why + "\n"), std::string::npos);
  }
  // The skip comes after the loop so the rows that did run still count.
  if (::geteuid() != 0) GTEST_SKIP() << "the row with someone else's folder needs root";
}

// Left open to others by a crash or an older run, our own folder is made private again and used.
TEST_F(SoundServerTest, OurHomeLeftOpenIsMadePrivateAgain) {
  // Opens the fixture's own home to group and others before the bring-up.
  ASSERT_EQ(::chmod(config_.paths.pulse_home.c_str(), 0755), 0);
  LogCapture log(log::ostinar());
  std::optional<Child> server;
  ASSERT_TRUE(bring_up(server)) << log.text() << testing::read_file(config_.cache_dir / "pulse.log");
  struct stat st{};
  ASSERT_EQ(::stat(config_.paths.pulse_home.c_str(), &st), 0);
  // The mask 07777 also keeps the setuid, setgid and sticky bits, so the mode must be exactly
  // 0700.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(log.text().find("cannot use"), std::string::npos) << log.text();
}

TEST_F(SoundServerTest, MissingHomeIsCreatedPrivate) {
  // With umask 0, a mode of 0700 cannot come from the process mask; ensure_private_home must set
  // it itself. The old mask is restored straight after the call.
  mode_t old = ::umask(0);
  // Both parents, a and b, are missing too.
  fs::path home = dir_.path() / "a" / "b" / "home";
  Status made = ensure_private_home(home);
  ::umask(old);
  ASSERT_TRUE(made) << made.error();
  struct stat st{};
  ASSERT_EQ(::stat(home.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // A second call on the home it just made must succeed.
  EXPECT_TRUE(ensure_private_home(home));  // an existing one of ours is fine
}

TEST_F(SoundServerTest, ServerWithoutSocketIsKilledAfterItsWait) {
  // The fake pulseaudio hangs for 60 s and never creates the socket; it sits in its own folder
  // ahead of the fixture's tools on PATH.
  testing::FakeTools fake(dir_.path() / "fake", {"pulseaudio"});
  fake.set_hang("pulseaudio", 60);
  fake.put_first_on_path();
  LogCapture log(log::ostinar());
  std::optional<Child> server;
  ChildPids pids;
  auto start = std::chrono::steady_clock::now();
  auto done = start_bring_up(server, &pids);
  // Game detection skips the server from its spawn on, well before its socket wait ends.
  std::vector<std::uint32_t> during;
  // Polls every 20 ms, for up to 3 s, for the pid to show up in the list.
  while (during.empty() && std::chrono::steady_clock::now() - start < 3s) {
    std::this_thread::sleep_for(20ms);
    during = pids.get();
  }
  EXPECT_TRUE(log.has(fmt::format("info pulseaudio started on default (pid {})", during.empty() ? 0 : during[0])))
      << log.text();
  EXPECT_FALSE(done.get());
  EXPECT_TRUE(pids.get().empty()) << "the killed server is no longer listed";
  auto took = std::chrono::steady_clock::now() - start;
  // Between 4.5 s and 8 s: the bring-up waited for the socket for a bounded time before giving up.
  EXPECT_GE(took, 4500ms);
  EXPECT_LT(took, 8s);
  EXPECT_FALSE(server);
  ASSERT_EQ(fake.calls().size(), 1u);
  // The fake records its exact command line, which shows how the daemon starts the real server.
  EXPECT_EQ(fake.calls()[0], "pulseaudio -n -F " + (config_.cache_dir / "pulse.pa").string() +
                                 " --exit-idle-time=-1 --use-pid-file=no --daemonize=no --log-target=stderr");
  // The fake left no process behind: the only pulseaudio started was killed and reaped.
  auto started = log.text();
  auto at = started.find("(pid ");
  ASSERT_NE(at, std::string::npos);
  // The pid starts right after "(pid ", which is 5 characters long.
  pid_t pid = std::stoi(started.substr(at + 5));
  EXPECT_TRUE(process_gone(pid));
}

}  // namespace
}  // namespace quavermix::daemon
