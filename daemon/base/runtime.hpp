// The daemon's asynchronous runtime: one io_context run by exactly two worker threads (IPC,
// engine link, supervisor) and, apart from them, the threads for blocking work (tool runs, file
// work, HTTP), which must never run on the two workers. The supervisor's bring-up steps and the
// browse answers each have threads of their own, so a stalled Web API neither delays an
// engine restart nor one connection's browse another's.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <optional>
#include <thread>
#include <vector>

#include "daemon/base/job_threads.hpp"

namespace quavermix::daemon {

class Runtime {
 public:
  static constexpr int kWorkers = 2;
  // Each connection has at most one browse in flight; past this many connections browsing at
  // once, the next browse waits for a thread.
  static constexpr std::size_t kBrowseThreads = 32;

  Runtime() : work_(boost::asio::make_work_guard(io_)) {
    for (int i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { io_.run(); });
  }
  ~Runtime() { shutdown(); }
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& io() { return io_; }
  boost::asio::thread_pool& blocking() { return blocking_; }
  // The supervisor's tool runs and sleeps: two, so a stopped run's step still finishing does
  // not hold up the next run's.
  boost::asio::thread_pool& supervisor_blocking() { return supervisor_blocking_; }
  JobThreads& browse_threads() { return browse_threads_; }

  // Stops every task and joins every thread, so nothing outlives what the jobs refer to. A job
  // still running is waited for: the daemon first ends every HTTP transfer, the only work that
  // may take long.
  void shutdown() {
    if (workers_.empty()) return;
    work_.reset();
    io_.stop();
    for (auto& t : workers_) t.join();
    workers_.clear();
    blocking_.stop();
    blocking_.join();
    supervisor_blocking_.stop();
    supervisor_blocking_.join();
    browse_threads_.stop();
  }

 private:
  boost::asio::io_context io_{kWorkers};
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  boost::asio::thread_pool blocking_{4};
  boost::asio::thread_pool supervisor_blocking_{2};
  JobThreads browse_threads_{kBrowseThreads};
  std::vector<std::thread> workers_;
};

}  // namespace quavermix::daemon
