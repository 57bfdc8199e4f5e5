// The supervisor with its real children: PulseAudio brought up by the daemon's own code and
// the fake engine installed as the engine program.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "daemon/base/log.hpp"
#include "daemon/ostinar/engine_process.hpp"
#include "daemon/ostinar/status_text.hpp"
#include "daemon/ostinar/supervisor.hpp"
#include "testing/support/log_capture.hpp"
#include "daemon/ostinar/tests/sound_server_fixture.hpp"

namespace quavermix::daemon {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
// The run number given to start_supervisor; every event it sends must carry it.
constexpr std::uint64_t kRun = 7;

// Only ESRCH counts as gone, so a live process answering EPERM does not.
bool process_gone(std::uint32_t pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// umask can only be read by setting it, so it is set to 0 and put straight back.
mode_t current_umask() {
  mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

// Adds to the sound server fixture an event channel, a stop cell, a pid list shared with the
// supervisor, and a log capture that lives as long as the test.
class Supervisor : public SoundServerTest {
 public:
  void SetUp() override {
    // Before the fixture starts the runtime's threads: children read the environment.
    ::setenv("QUAVERMIX_FAKE_ENGINE_ARGS", (dir_.path() / "engine-args").c_str(), 1);
    ::unsetenv("SSL_CERT_FILE");  // the engine's comes only from its folder here
    // The base SetUp runs after the environment is set. The engine settings are filled in
    // afterwards but before any start().
    SoundServerTest::SetUp();
    fs::create_directories(dir_.path() / "engine");
    config_.engine_dir = dir_.path() / "engine";
    config_.data_dir = dir_.path() / "data";
    config_.device_name = "Test Player";
    config_.ws_port = 0;  // the fake engine then listens wherever it can
    config_.initial_volume = 42;
    // events_tx_ goes to the supervisor and events_ is drained by status_texts.
    auto ch = make_channel<EngineEvent>();
    events_tx_ = std::move(ch.first);
    events_ = std::move(ch.second);
    // Tests and TearDown set stop_, while stop_rx_ is what the supervisor watches.
    auto cell = make_stop_cell();
    stop_ = std::move(cell.first);
    stop_rx_ = std::move(cell.second);
  }
  void TearDown() override {
    // Waits up to 30 s for the supervisor to log its end, before the base TearDown drops the
    // runtime.
    stop_.set();
    eventually([&] { return log_.has("info ostinar supervisor stopped"); }, 30s);
    SoundServerTest::TearDown();
    ::unsetenv("QUAVERMIX_FAKE_ENGINE_ARGS");
  }

  // The engine program is a symlink named ostinar that points at the built fake engine. Tests that
  // call this only later check that the supervisor picks it up.
  void install_engine() {
    fs::create_symlink(testing::build_dir() / "testing" / "fake-engine" / "fake-engine",
                       config_.engine_dir / "ostinar");
  }
  void start() { start_supervisor(*runtime_, config_, events_tx_, stop_rx_, pids_, kRun); }

  // Both children are up: [sound server, engine].
  std::vector<std::uint32_t> running_pids(std::chrono::milliseconds limit = 30s) {
    // eventually retries until the check passes or the limit runs out; now keeps the last read, so
    // callers check the size themselves.
    std::vector<std::uint32_t> now;
    eventually(
        [&] {
          now = pids_->get();
          return now.size() == 2;
        },
        limit);
    return now;
  }
  std::vector<std::string> status_texts() {
    std::vector<std::string> out;
    // Drains without blocking; every event must carry kRun and be a Status.
    while (auto ev = events_.try_recv()) {
      EXPECT_EQ(ev->run, kRun);
      if (auto* s = std::get_if<EngineEvent::Status>(&ev->value)) out.push_back(s->text);
      else ADD_FAILURE() << "the supervisor sends only status texts";
    }
    return out;
  }

  EngineEventSender events_tx_;
  Receiver<EngineEvent> events_;
  StopSender stop_;
  StopReceiver stop_rx_;
  // Shared so the supervisor and the test read the same list.
  std::shared_ptr<ChildPids> pids_ = std::make_shared<ChildPids>();
  LogCapture log_{log::ostinar()};
};

TEST_F(Supervisor, StartsTheSoundServerAndTheEngineAgainstIt) {
  install_engine();
  start();
  auto pids = running_pids();
  ASSERT_EQ(pids.size(), 2u) << log_.text();
  // The pids are listed first, the start logged after.
  EXPECT_TRUE(eventually([&] { return log_.has(fmt::format("info ostinar started (pid {})", pids[1])); }, 30s))
      << log_.text();
  EXPECT_TRUE(log_.has(fmt::format("info pulseaudio started on default (pid {})", pids[0]))) << log_.text();
  // Written by the fake engine as it starts; HOME is its last line.
  ASSERT_TRUE(eventually(
      [&] { return testing::read_file(dir_.path() / "engine-args").find("env HOME=") != std::string::npos; }, 30s));
  std::string d = dir_.path().string();
  EXPECT_EQ(testing::read_file(dir_.path() / "engine-args"),
            "arg " + d + "/engine/ostinar\narg -n\narg Test Player\narg -D\narg " + d + "/data\narg -C\narg " + d +
                "/cache/ostinar-cache\narg -z\narg 400\narg -i\narg 42\narg -w\narg 127.0.0.1:0\n"
                "env PULSE_SERVER=unix:" + d + "/pulse.sock\nenv HOME=" + d + "/data\n");
  EXPECT_TRUE(fs::is_directory(dir_.path() / "cache" / "ostinar-cache"));
  // The engine's output goes to its log, created readable by all.
  ASSERT_TRUE(eventually([&] { return testing::read_file(config_.cache_dir / "ostinar.log").find("listening") != std::string::npos; }, 30s));
  struct stat st{};
  ASSERT_EQ(::stat((config_.cache_dir / "ostinar.log").c_str(), &st), 0);
  // The log is created with 0644, less the umask: for example, umask 022 leaves 0644 and umask 077
  // leaves 0600.
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~current_umask());
  // The engine plays into our server.
  EXPECT_NE(pactl({"info"}).find("Default Sink: out"), std::string::npos);
  // A clean start sends no status text.
  EXPECT_EQ(status_texts(), std::vector<std::string>{});
}

// Stop path: both children are killed and reaped, the list game detection reads is emptied and
// nothing more reaches the loop.
TEST_F(Supervisor, StopKillsBothChildren) {
  install_engine();
  start();
  auto pids = running_pids();
  ASSERT_EQ(pids.size(), 2u) << log_.text();
  auto start_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(stop_.set());
  // The 2 s limit checks that stopping kills the children quickly instead of waiting on them.
  ASSERT_TRUE(eventually([&] { return log_.has("info ostinar supervisor stopped"); }, 2s)) << log_.text();
  EXPECT_LT(std::chrono::steady_clock::now() - start_at, 2s);
  EXPECT_TRUE(pids_->get().empty());
  EXPECT_TRUE(eventually([&] { return process_gone(pids[0]) && process_gone(pids[1]); }, 2s));
  EXPECT_EQ(status_texts(), std::vector<std::string>{});
  // Passes if the socket is gone or if pactl no longer reaches a server through it.
  EXPECT_FALSE(fs::exists(socket()) && pactl({"info"}).find("Server Name") != std::string::npos);
}

TEST_F(Supervisor, EngineKilledFromOutsideIsRestartedOnTheSameServer) {
  install_engine();
  start();
  auto first = running_pids();
  ASSERT_EQ(first.size(), 2u) << log_.text();
  ::kill(static_cast<pid_t>(first[1]), SIGKILL);
  ASSERT_TRUE(eventually([&] { return log_.has("warning ostinar exited (signal: 9), restarting"); }, 30s))
      << log_.text();
  auto killed_at = std::chrono::steady_clock::now();
  std::vector<std::uint32_t> second;
  ASSERT_TRUE(eventually(
      [&] {
        second = pids_->get();
        return second.size() == 2 && second[1] != first[1];
      },
      30s));
  // The restart waits: at least 2.8 s pass between the logged exit and the new engine pid.
  EXPECT_GE(std::chrono::steady_clock::now() - killed_at, 2800ms);
  EXPECT_EQ(second[0], first[0]) << "the sound server is kept";
  EXPECT_TRUE(process_gone(first[1]));
  EXPECT_EQ(status_texts(), std::vector<std::string>{});
}

TEST_F(Supervisor, SoundServerKilledFromOutsideRestartsBoth) {
  install_engine();
  start();
  auto first = running_pids();
  ASSERT_EQ(first.size(), 2u) << log_.text();
  // The script is removed so that finding it later shows the new server got a new one.
  fs::remove(config_.cache_dir / "pulse.pa");
  ::kill(static_cast<pid_t>(first[0]), SIGKILL);
  ASSERT_TRUE(eventually([&] { return log_.has("warning pulseaudio exited, restarting it and ostinar"); }, 30s))
      << log_.text();
  // The supervisor kills the engine together with the server.
  EXPECT_TRUE(eventually([&] { return process_gone(first[1]); }, 30s)) << "the engine is killed with it";
  EXPECT_TRUE(eventually([&] { return log_.has("warning ostinar exited (signal: 9), restarting"); }, 30s)) << log_.text();
  std::vector<std::uint32_t> second;
  ASSERT_TRUE(eventually(
      [&] {
        second = pids_->get();
        // Both pids must change, not just the engine's.
        return second.size() == 2 && second[0] != first[0] && second[1] != first[1];
      },
      30s))
      << log_.text();
  EXPECT_TRUE(fs::exists(config_.cache_dir / "pulse.pa")) << "a new script for the new server";
  EXPECT_NE(pactl({"info"}).find("Default Sink: out"), std::string::npos);
}

TEST_F(Supervisor, MissingEngineIsToldOnceAndPickedUpWhenInstalled) {
  start();
  // The missing-engine status text names the full path that was looked for.
  std::string text = "Chưa cài Ostinar: thiếu " + (config_.engine_dir / "ostinar").string();
  ASSERT_TRUE(eventually([&] { return log_.has("warning " + text); }, 30s)) << log_.text();
  // Sent once, even though the supervisor keeps waiting and checking again.
  EXPECT_EQ(status_texts(), std::vector<std::string>{text});
  install_engine();
  // Installing the engine while the supervisor waits is enough; no restart is needed.
  auto pids = running_pids(30s);
  ASSERT_EQ(pids.size(), 2u) << log_.text();
  EXPECT_EQ(status_texts(), std::vector<std::string>{});
}

TEST_F(Supervisor, RepeatedFailuresAreToldOnce) {
  const fs::path engine_log = config_.cache_dir / "ostinar.log";
  // arrange breaks one child and status is the text expected exactly once. failed_again tells when
  // the failure has happened a second time, and repair undoes arrange.
  struct Case {
    const char* name;
    std::function<void(Supervisor&)> arrange;
    std::string status;
    // True once the failure has happened a second time.
    std::function<bool(Supervisor&, LogCapture&)> failed_again;
    std::function<void(Supervisor&)> repair;
  } cases[] = {
      {"sound server cannot start",
       [](Supervisor& t) {
         t.install_engine();
         ::setenv("PATH", t.tools_.bin().c_str(), 1);  // no pulseaudio to be found
       },
       "PulseAudio không khởi động được (xem cache/pulse.log)",
       [](Supervisor&, LogCapture& log) {
         // The warning must appear at two different positions in the log.
         const std::string text = log.text(), line = "warning cannot start pulseaudio: ";
         auto first = text.find(line);
         return first != std::string::npos && text.find(line, first + 1) != std::string::npos;
       },
       [](Supervisor& t) {
         ::setenv("PATH", t.old_path_.c_str(), 1);
         t.tools_.put_first_on_path();
       }},
      {"engine cannot be started",
       [](Supervisor& t) {
         testing::write_file(t.config_.engine_dir / "ostinar", "not a program");
         ::chmod((t.config_.engine_dir / "ostinar").c_str(), 0644);
       },
       "Không chạy được Ostinar: Permission denied",
       // Every try opens the engine's log first: removed after the first, it comes back with the next.
       [engine_log, removed = false](Supervisor&, LogCapture&) mutable {
         // fs::remove returns false while the log does not exist yet, so it is retried until the
         // first try's log is removed; the test then passes once a later try creates it again.
         if (!removed) removed = fs::remove(engine_log);
         return removed && fs::exists(engine_log);
       },
       [](Supervisor& t) {
         fs::remove(t.config_.engine_dir / "ostinar");
         t.install_engine();
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log(log::ostinar());
    c.arrange(*this);
    start();
    // Two tries 3 s apart, one status; it keeps trying and starts the engine once it can.
    ASSERT_TRUE(eventually([&] { return log.has("warning " + c.status); }, 30s)) << log.text();
    // Waiting for a second failure shows that a repeated failure adds no second status.
    ASSERT_TRUE(eventually([&] { return c.failed_again(*this, log); }, 30s)) << log.text();
    c.repair(*this);
    ASSERT_TRUE(eventually([&] { return log.text().find("info ostinar started (pid ") != std::string::npos; }, 30s))
        << log.text();
    // Exactly one status across both failures; the later successful start adds nothing.
    EXPECT_EQ(status_texts(), std::vector<std::string>{c.status});
    stop_.set();
    ASSERT_TRUE(eventually([&] { return log.has("info ostinar supervisor stopped"); }, 30s)) << log.text();
    // Fresh cell and folder for the next case.
    auto cell = make_stop_cell();
    stop_ = std::move(cell.first);
    stop_rx_ = std::move(cell.second);
    // The engine folder is emptied so the next case starts without the engine this case repaired.
    fs::remove_all(config_.engine_dir);
    fs::create_directories(config_.engine_dir);
    ::setenv("PATH", old_path_.c_str(), 1);
    tools_.put_first_on_path();
  }
}

// Game detection must skip the server holding the playback device even while no engine runs.
TEST_F(Supervisor, SoundServerIsListedWhileTheEngineCannotStart) {
  // A file that is not executable, so starting the engine fails with permission denied.
  testing::write_file(config_.engine_dir / "ostinar", "not a program");
  ::chmod((config_.engine_dir / "ostinar").c_str(), 0644);
  start();
  ASSERT_TRUE(eventually([&] { return log_.text().find("warning Không chạy được Ostinar") != std::string::npos; }, 30s))
      << log_.text();
  const auto pids = pids_->get();
  // Only the sound server is listed while the engine cannot start.
  ASSERT_EQ(pids.size(), 1u) << log_.text();
  EXPECT_TRUE(log_.has(fmt::format("info pulseaudio started on default (pid {})", pids[0]))) << log_.text();
}

TEST_F(Supervisor, StopDuringAWaitEndsAtOnce) {
  start();  // no engine: the 10 s wait
  ASSERT_TRUE(eventually([&] { return log_.text().find("Chưa cài Ostinar") != std::string::npos; }, 30s));
  auto at = std::chrono::steady_clock::now();
  stop_.set();
  // The 1 s limit shows the stop cut the wait short.
  ASSERT_TRUE(eventually([&] { return log_.has("info ostinar supervisor stopped"); }, 1s));
  EXPECT_LT(std::chrono::steady_clock::now() - at, 1s);
}

// A stop that arrives while the sound server is being brought up is obeyed as soon as the
// bring-up returns: no engine is started for a run that is already over.
TEST_F(Supervisor, StopDuringTheBringUpStartsNoEngine) {
  install_engine();
  // The fake bluetoothctl hangs for a second during the bring-up, so a stop 300 ms after start
  // lands inside it.
  tools_.set_hang("bluetoothctl", 1);  // keeps the bring-up busy for a second
  start();
  std::this_thread::sleep_for(300ms);
  stop_.set();
  ASSERT_TRUE(eventually([&] { return log_.has("info ostinar supervisor stopped"); }, 30s)) << log_.text();
  // The server did start, but no engine was started and the fake engine never wrote its args file.
  EXPECT_NE(log_.text().find("info pulseaudio started on default"), std::string::npos) << log_.text();
  EXPECT_EQ(log_.text().find("ostinar started"), std::string::npos) << log_.text();
  EXPECT_FALSE(fs::exists(dir_.path() / "engine-args"));
  EXPECT_TRUE(pids_->get().empty());
}

// engine_spawn_options runs the engine directly, or through the bundled loader when
// lib/ld-linux-aarch64.so.1 exists. A cacert.pem in the engine folder adds SSL_CERT_FILE.
TEST(EngineProcess, DirectOrThroughItsLoader) {
  testing::TempDir dir;
  EngineConfig c;
  c.engine_dir = dir.path() / "e";
  c.cache_dir = dir.path() / "c";
  c.data_dir = dir.path() / "d";
  c.device_name = "Name With Spaces";
  c.ws_port = 47832;
  c.initial_volume = 100;
  c.paths.pulse_socket = "/tmp/quavermix-pulse.sock";
  std::string e = c.engine_dir.string();
  std::vector<std::string> tail = {"-n", "Name With Spaces", "-D", c.data_dir.string(), "-C",
                                   (c.cache_dir / "ostinar-cache").string(), "-z", "400", "-i", "100", "-w",
                                   "127.0.0.1:47832"};

  SpawnOptions direct = engine_spawn_options(c);
  EXPECT_EQ(direct.program, e + "/ostinar");
  EXPECT_EQ(direct.args, tail);
  using Env = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(direct.env, (Env{{"PULSE_SERVER", "unix:/tmp/quavermix-pulse.sock"}, {"HOME", c.data_dir.string()}}));

  // Creating these two files is enough to switch to the loader form.
  testing::write_file(c.engine_dir / "lib" / "ld-linux-aarch64.so.1", "");
  testing::write_file(c.engine_dir / "cacert.pem", "");
  SpawnOptions loaded = engine_spawn_options(c);
  EXPECT_EQ(loaded.program, e + "/lib/ld-linux-aarch64.so.1");
  // The loader searches the engine's lib folder first, then /usr/lib and /lib, and is handed the
  // engine path followed by the same arguments.
  std::vector<std::string> args = {"--library-path", e + "/lib:/usr/lib:/lib", e + "/ostinar"};
  args.insert(args.end(), tail.begin(), tail.end());
  EXPECT_EQ(loaded.args, args);
  EXPECT_EQ(loaded.env, (Env{{"PULSE_SERVER", "unix:/tmp/quavermix-pulse.sock"},
                             {"HOME", c.data_dir.string()},
                             {"SSL_CERT_FILE", e + "/cacert.pem"}}));
}

TEST(StatusText, EachTextOnceInARow) {
  auto [tx, rx] = make_channel<EngineEvent>();
  std::string last;
  LogCapture log(log::ostinar());
  // A success between two equal failures sends nothing, so it does not appear here.
  for (const char* t : {"A", "A", "B", "B", "A", "A"}) set_status_text(last, tx, kRun, t);
  std::vector<std::string> sent;
  while (auto ev = rx.try_recv()) sent.push_back(std::get<EngineEvent::Status>(ev->value).text);
  EXPECT_EQ(sent, (std::vector<std::string>{"A", "B", "A"}));
  EXPECT_EQ(log.text(), "warning A\nwarning B\nwarning A\n");
}

}  // namespace
}  // namespace quavermix::daemon
