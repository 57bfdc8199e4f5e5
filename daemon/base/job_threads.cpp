#include "daemon/base/job_threads.hpp"

namespace quavermix::daemon {

void JobThreads::post(std::function<void()> job) {
  std::lock_guard lock(mu_);
  if (stopping_) return;
  jobs_.push_back(std::move(job));
  // Every idle thread already woken has a queued job of its own to take.
  if (idle_ >= jobs_.size()) {
    cv_.notify_one();
  } else if (threads_.size() < limit_) {
    threads_.emplace_back([this] { work(); });
  }
}

void JobThreads::stop() {
  std::vector<std::thread> threads;
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    dropped.swap(jobs_);
    threads.swap(threads_);
  }
  cv_.notify_all();
  dropped.clear();  // outside the lock: a job's captures may post again
  for (auto& t : threads) t.join();
}

std::size_t JobThreads::threads() const {
  std::lock_guard lock(mu_);
  return threads_.size();
}

void JobThreads::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (stopping_) return;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // its captures go before the lock is taken again
    lock.lock();
  }
}

}  // namespace quavermix::daemon
