// Runs one blocking call on the blocking pool and resumes the awaiting coroutine on its own
// executor with the result, so the two runtime workers never block on a tool or a sleep.
#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <type_traits>
#include <utility>

namespace quavermix::daemon {

// Not a coroutine itself: the job travels as an argument of the operation, never as a
// coroutine parameter.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> on_blocking_pool(boost::asio::thread_pool& pool, F f) {
  using R = std::invoke_result_t<F&>;
  static_assert(!std::is_void_v<R>, "return a value (e.g. a bool) from the job");
  return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(R)>(
      [&pool](auto handler, F job) {
        boost::asio::post(pool, [job = std::move(job), handler = std::move(handler)]() mutable {
          R result = job();
          auto ex = boost::asio::get_associated_executor(handler);
          boost::asio::post(ex, [handler = std::move(handler), result = std::move(result)]() mutable {
            std::move(handler)(std::move(result));
          });
        });
      },
      boost::asio::use_awaitable, std::move(f));
}

}  // namespace quavermix::daemon
