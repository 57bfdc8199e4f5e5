// Unbounded many-to-one channels into the event loop. Every channel of the loop rings the same
// Waker, so the loop sleeps on one condition until any source has something or a deadline
// passes. Senders learn when the receiving end is gone, which ends the plain threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quavermix::daemon {

class Waker {
 public:
  void ring() {
    {
      std::lock_guard lock(mu_);
      rung_ = true;
    }
    cv_.notify_one();
  }
  // Returns at the deadline or as soon as the waker was rung (since the last wait).
  void wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mu_);
    cv_.wait_until(lock, deadline, [&] { return rung_; });
    rung_ = false;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool rung_ = false;
};

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mu;
  std::deque<T> items;
  bool receiver_alive = true;
  std::size_t senders = 0;
  std::shared_ptr<Waker> waker;
};
}  // namespace detail

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) { add(); }
  Sender(const Sender& o) : s_(o.s_) { add(); }
  Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
  Sender& operator=(Sender o) {
    std::swap(s_, o.s_);
    return *this;
  }
  ~Sender() {
    if (!s_) return;
    std::shared_ptr<Waker> w;
    {
      std::lock_guard lock(s_->mu);
      --s_->senders;
      w = s_->waker;
    }
    if (w) w->ring();
  }

  // False when the receiver is gone (the value is dropped).
  bool send(T value) const {
    if (!s_) return false;
    std::shared_ptr<Waker> w;
    {
      std::lock_guard lock(s_->mu);
      if (!s_->receiver_alive) return false;
      s_->items.push_back(std::move(value));
      w = s_->waker;
    }
    if (w) w->ring();
    return true;
  }
  explicit operator bool() const { return s_ != nullptr; }

 private:
  void add() {
    if (!s_) return;
    std::lock_guard lock(s_->mu);
    ++s_->senders;
  }
  std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    close();
    s_ = std::move(o.s_);
    return *this;
  }
  ~Receiver() { close(); }

  std::optional<T> try_recv() {
    if (!s_) return std::nullopt;
    std::lock_guard lock(s_->mu);
    if (s_->items.empty()) return std::nullopt;
    T v = std::move(s_->items.front());
    s_->items.pop_front();
    return v;
  }
  bool has_item() const {
    if (!s_) return false;
    std::lock_guard lock(s_->mu);
    return !s_->items.empty();
  }
  // Every sender is gone and nothing is left.
  bool finished() const {
    if (!s_) return true;
    std::lock_guard lock(s_->mu);
    return s_->senders == 0 && s_->items.empty();
  }

 private:
  void close() {
    if (!s_) return;
    std::lock_guard lock(s_->mu);
    s_->receiver_alive = false;
    s_->items.clear();
  }
  std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::shared_ptr<Waker> waker = nullptr) {
  auto s = std::make_shared<detail::ChannelState<T>>();
  s->waker = std::move(waker);
  return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace quavermix::daemon
