#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "daemon/process/child.hpp"
#include "daemon/process/tool_run.hpp"
#include "testing/support/process.hpp"

namespace quavermix::daemon {
namespace {

using namespace std::chrono_literals;

SpawnOptions sh(const std::string& script) {
  SpawnOptions o("/bin/sh", {"-c", script});
  o.out = Stdio::pipe();
  o.err = Stdio::pipe();
  return o;
}

bool process_gone(pid_t pid) {
  // A zombie still answers kill(); only a reaped pid is gone.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(Child, ExitStatusesInTheirUsualWords) {
  struct Case {
    const char* script;
    ExitStatus status;
    const char* text;
  } cases[] = {
      {"exit 0", {0, 0}, "exit status: 0"},
      {"exit 3", {3, 0}, "exit status: 3"},
      {"kill -9 $$", {0, 9}, "signal: 9"},
      {"kill -TERM $$", {0, 15}, "signal: 15"},
  };
  for (const auto& c : cases) {
    auto child = Child::spawn(sh(c.script));
    ASSERT_TRUE(child) << child.error();
    auto r = child->wait();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.status) << c.script;
    EXPECT_EQ(r->text(), c.text);
    EXPECT_EQ(r->success(), c.status == ExitStatus{}) << c.script;
  }
}

TEST(Child, StartErrorIsTheSystemsText) {
  auto missing = Child::spawn(SpawnOptions("/nonexistent/tool"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  auto not_on_path = Child::spawn(SpawnOptions("quavermix-no-such-tool"));
  EXPECT_FALSE(not_on_path);
}

// The daemon ignores SIGPIPE and may block signals; none of that reaches a child, and no
// descriptor of the daemon beyond the standard three leaks into it.
TEST(Child, StartsWithCleanSignalsAndDescriptors) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &old), 0);
  // The daemon ignores SIGPIPE; it may itself have been started with SIGINT and SIGTERM ignored.
  auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
  auto old_int = std::signal(SIGINT, SIG_IGN);
  auto old_term = std::signal(SIGTERM, SIG_IGN);
  // No O_CLOEXEC on purpose; a high number, clear of the fd ls opens for itself.
  int opened = ::open("/dev/null", O_RDONLY);
  int leaked = ::dup2(opened, 57);
  ::close(opened);

  auto r = run_tool(sh("grep -E '^Sig(Blk|Ign)' /proc/self/status; ls /proc/self/fd"), 30s);

  ::close(leaked);
  std::signal(SIGPIPE, old_pipe);
  std::signal(SIGINT, old_int);
  std::signal(SIGTERM, old_term);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(r) << r.error();
  EXPECT_NE(r->out.find("SigBlk:\t0000000000000000"), std::string::npos) << r->out;
  // Signal n is bit n - 1 of the ignore mask: SIGINT 2, SIGPIPE 13, SIGTERM 15.
  auto ign = r->out.find("SigIgn:\t");
  ASSERT_NE(ign, std::string::npos);
  unsigned long long mask = std::stoull(r->out.substr(ign + 8, 16), nullptr, 16);
  EXPECT_EQ(mask & (0x2ull | 0x1000ull | 0x4000ull), 0u) << r->out;
  EXPECT_EQ(r->out.find("\n" + std::to_string(leaked) + "\n"), std::string::npos) << r->out;
}

TEST(Child, EnvironmentAddsToTheDaemonsOwn) {
  ::setenv("QUAVERMIX_CHILD_TEST_KEEP", "kept", 1);
  ::setenv("QUAVERMIX_CHILD_TEST_OVERRIDE", "old", 1);
  SpawnOptions o = sh("echo $QUAVERMIX_CHILD_TEST_KEEP $QUAVERMIX_CHILD_TEST_OVERRIDE $QUAVERMIX_CHILD_TEST_NEW");
  o.env = {{"QUAVERMIX_CHILD_TEST_OVERRIDE", "new"}, {"QUAVERMIX_CHILD_TEST_NEW", "added"}};
  auto r = run_tool(o, 5s);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->out, "kept new added\n");
}

TEST(Child, DroppingKillsAndReaps) {
  pid_t pid;
  {
    auto child = Child::spawn(SpawnOptions("/bin/sleep", {"30"}));
    ASSERT_TRUE(child) << child.error();
    pid = child->pid();
    EXPECT_FALSE(child->try_wait());
  }
  EXPECT_TRUE(process_gone(pid));
}

TEST(Child, ExitIsSeenWithoutWaitingAndTheCallbackRuns) {
  auto child = Child::spawn(sh("sleep 0.2; exit 4"));
  ASSERT_TRUE(child);
  std::atomic<int> calls{0};
  child->on_exit([&] { ++calls; });
  EXPECT_FALSE(child->try_wait());
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!child->try_wait() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  auto r = child->try_wait();
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->code, 4);
  EXPECT_TRUE(process_gone(child->pid()));  // already reaped by its own reaper
  EXPECT_EQ(calls.load(), 1);
  // Registered after the end: runs at once.
  child->on_exit([&] { ++calls; });
  EXPECT_EQ(calls.load(), 2);
  EXPECT_TRUE(child->kill());  // a reaped child is never signalled
}

// Nobody but the owner waits for a pid: another part of the daemon reaping its own children
// must not take this one's status.
TEST(Child, OtherWaitsDoNotStealTheStatus) {
  auto child = Child::spawn(sh("exit 7"));
  ASSERT_TRUE(child);
  pid_t other = fork();
  if (other == 0) _exit(0);
  int st;
  ASSERT_EQ(::waitpid(other, &st, 0), other);
  auto r = child->wait();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->code, 7);
}

TEST(Child, DetachedChildKeepsRunningAndIsStillReaped) {
  testing::TempDir dir;
  auto mark = dir.path() / "done";
  pid_t pid;
  {
    auto child = Child::spawn(SpawnOptions("/bin/sh", {"-c", "sleep 0.3; : > " + mark.string()}));
    ASSERT_TRUE(child);
    pid = child->pid();
    child->detach();
  }
  EXPECT_FALSE(process_gone(pid));
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!process_gone(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(std::filesystem::exists(mark));
  EXPECT_TRUE(process_gone(pid)) << "a detached child that ended was left a zombie";
}

TEST(ToolRun, CapturesBothStreams) {
  auto r = run_tool(sh("echo out; echo err >&2; exit 2"), 5s);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->out, "out\n");
  EXPECT_EQ(r->err, "err\n");
  EXPECT_EQ(r->status.code, 2);
}

TEST(ToolRun, HangingToolIsKilledAtTheLimit) {
  auto start = std::chrono::steady_clock::now();
  auto r = run_tool(sh("echo started; exec sleep 30"), 300ms);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "timed out after 300 ms");
  EXPECT_LT(took, 5s);
  // Without pipes too (the start script keeps the daemon's streams).
  SpawnOptions quiet("/bin/sleep", {"30"});
  auto q = run_tool(quiet, 200ms);
  ASSERT_FALSE(q);
}

// A tool that leaves a background process holding its output ends when the tool ends.
TEST(ToolRun, GrandchildHoldingThePipeDoesNotHoldTheRun) {
  auto start = std::chrono::steady_clock::now();
  auto r = run_tool(sh("sleep 3 & echo quick"), 10s);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->out, "quick\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
}

}  // namespace
}  // namespace quavermix::daemon
