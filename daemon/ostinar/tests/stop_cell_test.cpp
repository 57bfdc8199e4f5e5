/*
 * Tests the stop cell built by make_stop_cell: a StopSender paired with a StopReceiver, and
 * further receivers made with subscribe. sleep_or_stop returns true when a stop is seen and false
 * after a full sleep; wait_for_stop finishes on a stop; on_change registers callbacks whose
 * handles can be released. The fixture runs one io_context on two threads, kept alive by a work
 * guard, while the test thread blocks on the coroutines' futures.
 */
#include "daemon/ostinar/stop_cell.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace quavermix::daemon {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class StopCellTest : public ::testing::Test {
 protected:
  // Without the guard, run would return at once on an io_context that has no work yet.
  StopCellTest() : work_(io_.get_executor()) {
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  // Releasing the guard lets run return once the queued work is done; the threads are joined
  // before io_ is destroyed.
  ~StopCellTest() override {
    work_.reset();
    for (auto& t : threads_) t.join();
  }
  std::future<bool> sleep(Clock::duration d, StopReceiver& r) {
    return boost::asio::co_spawn(io_, sleep_or_stop(d, r), boost::asio::use_future);
  }
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

TEST_F(StopCellTest, SleepRunsItsFullTimeWithoutAChange) {
  auto [tx, rx] = make_stop_cell();
  auto start = Clock::now();
  // With no change, the sleep returns false, and only after its full 100 ms.
  EXPECT_FALSE(sleep(100ms, rx).get());
  EXPECT_GE(Clock::now() - start, 100ms);
}

TEST_F(StopCellTest, SetOrDroppedSenderEndsTheSleepAtOnce) {
  for (bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "sender dropped" : "set");
    auto [tx, rx] = make_stop_cell();
    // A 60 s sleep can only pass the 5 s wait below if the change wakes it.
    auto result = sleep(60s, rx);
    // Still asleep: what ends it below is the change, not a check made before it slept.
    ASSERT_EQ(result.wait_for(200ms), std::future_status::timeout);
    if (drop) {
      // Moving tx into a local destroys the sender when the if block ends.
      StopSender gone = std::move(tx);
    } else {
      EXPECT_TRUE(tx.set());
    }
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(result.get());
    EXPECT_TRUE(rx.changed() == drop);  // a set is marked seen; a gone sender stays a change
  }
}

TEST_F(StopCellTest, ASetCellAnswersAtOnce) {
  auto [tx, rx] = make_stop_cell();
  tx.set();
  auto start = Clock::now();
  // Both sleeps return true at once: seeing the set the first time does not clear it for the next
  // sleep.
  EXPECT_TRUE(sleep(60s, rx).get());
  EXPECT_TRUE(sleep(60s, rx).get());
  EXPECT_LT(Clock::now() - start, 5s);
}

TEST_F(StopCellTest, WaitForStopAndCallbacks) {
  auto [tx, rx] = make_stop_cell();
  StopReceiver second = tx.subscribe();
  auto waited = boost::asio::co_spawn(io_, wait_for_stop(rx), boost::asio::use_future);
  int calls = 0;
  auto kept = second.on_change([&] { ++calls; });
  // Resetting the handle unregisters its callback, so the final count of 1 shows the +100 callback
  // never ran.
  auto taken_back = second.on_change([&] { calls += 100; });
  taken_back.reset();
  EXPECT_EQ(waited.wait_for(50ms), std::future_status::timeout);
  EXPECT_TRUE(tx.set());
  EXPECT_EQ(waited.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(second.value());
  EXPECT_TRUE(second.changed());
  // Already changed: the callback runs at once.
  auto late = second.on_change([&] { ++calls; });
  // A callback registered on an already changed receiver runs during on_change itself.
  EXPECT_EQ(calls, 2);
}

TEST_F(StopCellTest, SetWithoutReceiversDoesNothing) {
  auto [tx, rx] = make_stop_cell();
  { StopReceiver gone = std::move(rx); }
  // set returns false when no receiver exists.
  EXPECT_FALSE(tx.set());
  // A subscribed receiver counts as a listener even when the first one is gone.
  StopReceiver late = tx.subscribe();
  { StopReceiver copy = late; }
  EXPECT_TRUE(tx.set());
  EXPECT_TRUE(late.value());
}

}  // namespace
}  // namespace quavermix::daemon
