// Process-wide behaviour: the quit signals, SIGPIPE, and worker threads left running at exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <future>

#include "ui/platform/quit_signal.hpp"
#include "ui/testing/detached_thread.hpp"

namespace quavermix::ui {
namespace {

TEST(QuitSignals, EachSetsTheFlag) {
  install_quit_signals();
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
    quit_flag() = false;
    std::raise(signo);
    EXPECT_TRUE(quit_flag().load()) << signo;
  }
  quit_flag() = false;
}

TEST(QuitSignals, WritingToAClosedPipeFailsInsteadOfKilling) {
  ignore_sigpipe();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  errno = 0;
  EXPECT_EQ(::write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(fds[1]);
}

TEST(DetachedThread, RunsItsBody) {
  std::promise<int> done;
  auto result = done.get_future();
  ASSERT_TRUE(spawn_detached([&done] { done.set_value(7); }));
  EXPECT_EQ(result.get(), 7);
}

TEST(DetachedThreadDeathTest, LeavingWhileAWorkerStillWaitsExitsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        // Blocks for good, like a reader on a silent daemon connection.
        (void)spawn_detached([fd = fds[0]] {
          char c;
          (void)::read(fd, &c, 1);
        });
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quavermix::ui
