/*
 * Tests JobThreads with jobs held inside a gate until the test releases them, so the number
 * running at once can be seen before any finishes. One test checks the thread count stops at the
 * limit while extra jobs queue; the other checks one thread serves many short jobs and stop drops
 * a queued job while waiting for the running one.
 */
#include "daemon/base/job_threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quavermix::daemon {
namespace {

using namespace std::chrono_literals;

// Jobs that stay busy until the test lets them go.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  int running = 0;
  bool open = false;

  std::function<void()> job(std::atomic<int>& done) {
    return [this, &done] {
      std::unique_lock lock(mu);
      ++running;
      cv.notify_all();
      // Each job counts itself as running, wakes the test, then blocks until release, keeping its
      // thread busy.
      cv.wait(lock, [this] { return open; });
      ++done;
    };
  }
  bool wait_running(int n, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, limit, [&] { return running == n; });
  }
  void release() {
    {
      std::lock_guard lock(mu);
      open = true;
    }
    cv.notify_all();
  }
};

TEST(JobThreads, EveryJobStartsAtOnceUpToTheLimitThenJobsQueue) {
  JobThreads threads(3);
  Gate gate;
  std::atomic<int> done{0};
  for (int i = 0; i < 4; ++i) threads.post(gate.job(done));
  ASSERT_TRUE(gate.wait_running(3));
  EXPECT_EQ(threads.threads(), 3u) << "no thread for the fourth: it waits";
  EXPECT_EQ(done, 0);
  gate.release();
  // After release the queued fourth job starts on a freed thread, so running reaches four.
  ASSERT_TRUE(gate.wait_running(4));
  threads.stop();
  EXPECT_EQ(done, 4);
}

TEST(JobThreads, IdleThreadsAreReusedAndStopDropsWhatHasNotStarted) {
  JobThreads threads(1);
  std::atomic<int> done{0};
  for (int i = 0; i < 20; ++i) threads.post([&done] { ++done; });
  for (auto until = std::chrono::steady_clock::now() + 5s; done != 20 && std::chrono::steady_clock::now() < until;)
    std::this_thread::yield();
  EXPECT_EQ(done, 20);
  EXPECT_EQ(threads.threads(), 1u);

  Gate gate;
  std::atomic<int> gated{0};
  for (int i = 0; i < 2; ++i) threads.post(gate.job(gated));
  ASSERT_TRUE(gate.wait_running(1));
  std::thread releaser([&] {
    while (threads.threads() != 0) std::this_thread::yield();  // stop() has taken the queue
    gate.release();
  });
  threads.stop();  // waits for the running one, drops the other
  releaser.join();
  EXPECT_EQ(gated, 1);
  threads.post([&done] { ++done; });  // ignored once stopped
  EXPECT_EQ(done, 20);
}

}  // namespace
}  // namespace quavermix::daemon
