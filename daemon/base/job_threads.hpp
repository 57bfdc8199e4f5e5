// Threads for blocking jobs that may each take many seconds, such as a browse waiting on the
// Web API: a job starts at once on an idle thread, or on a new thread while fewer than the
// limit exist, so one slow job never holds up another. Only past the limit do jobs queue.
// Threads are started on demand and stay for the next job.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quavermix::daemon {

class JobThreads {
 public:
  explicit JobThreads(std::size_t limit) : limit_(limit) {}
  ~JobThreads() { stop(); }
  JobThreads(const JobThreads&) = delete;
  JobThreads& operator=(const JobThreads&) = delete;

  // Ignored once stopped.
  void post(std::function<void()> job);
  // Drops the jobs not yet started, lets the running ones finish and joins every thread.
  void stop();
  std::size_t threads() const;

 private:
  void work();

  const std::size_t limit_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace quavermix::daemon
