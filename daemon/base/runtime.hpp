// The daemon's asynchronous runtime: one io_context run by exactly two worker threads (IPC,
// engine link, supervisor) and a separate pool for blocking work (tool runs, file work, HTTP),
// which must never run on the two workers.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <optional>
#include <thread>
#include <vector>

namespace quavermix::daemon {

class Runtime {
 public:
  static constexpr int kWorkers = 2;

  Runtime() : work_(boost::asio::make_work_guard(io_)) {
    for (int i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { io_.run(); });
  }
  ~Runtime() { shutdown(); }
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& io() { return io_; }
  boost::asio::thread_pool& blocking() { return blocking_; }

  // Stops every task and joins the workers.
  void shutdown() {
    if (workers_.empty()) return;
    work_.reset();
    io_.stop();
    for (auto& t : workers_) t.join();
    workers_.clear();
    blocking_.stop();
    blocking_.join();
  }

 private:
  boost::asio::io_context io_{kWorkers};
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  boost::asio::thread_pool blocking_{4};
  std::vector<std::thread> workers_;
};

}  // namespace quavermix::daemon
