// A wake-up for one waiting coroutine that any thread may ring. The engine tasks sleep on it
// until a command is queued, the stop cell changes, a reader ends or a deadline passes. All
// use of the timer is under one mutex, so callers need no strand. The waiter keeps the signal
// alive while it waits (hold it by shared_ptr).
#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <chrono>
#include <memory>
#include <mutex>

namespace quavermix::daemon {

class AsyncSignal {
 public:
  using Clock = std::chrono::steady_clock;

  explicit AsyncSignal(const boost::asio::any_io_executor& ex) : timer_(ex) {}

  static std::shared_ptr<AsyncSignal> make(const boost::asio::any_io_executor& ex) {
    return std::make_shared<AsyncSignal>(ex);
  }

  // Remembered until the next wait returns, so a ring before the wait is not lost.
  void ring() {
    std::lock_guard lock(mu_);
    rung_ = true;
    timer_.cancel();
  }

  // True when rung, false when the deadline passed first.
  boost::asio::awaitable<bool> wait_until(Clock::time_point deadline) {
    // Only trivially destructible captures: g++ 12 may destroy the temporaries of a co_await
    // expression twice when the suspended coroutine is destroyed.
    AsyncSignal* self = this;
    constexpr auto token = boost::asio::as_tuple(boost::asio::use_awaitable);
    co_await boost::asio::async_initiate<decltype(token), void(boost::system::error_code)>(
        [self, deadline](auto handler) {
          std::lock_guard lock(self->mu_);
          if (self->rung_) {
            auto ex = boost::asio::get_associated_executor(handler, self->timer_.get_executor());
            boost::asio::post(ex, [h = std::move(handler)]() mutable { h(boost::system::error_code{}); });
            return;
          }
          self->timer_.expires_at(deadline);
          self->timer_.async_wait(std::move(handler));
        },
        token);
    std::lock_guard lock(mu_);
    bool rung = rung_;
    rung_ = false;
    co_return rung;
  }

  boost::asio::awaitable<void> wait() { co_await wait_until(Clock::time_point::max()); }

 private:
  std::mutex mu_;
  bool rung_ = false;
  boost::asio::steady_timer timer_;
};

}  // namespace quavermix::daemon
