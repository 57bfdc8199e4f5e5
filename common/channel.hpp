// An unbounded channel between threads: any number of senders, one receiver. A send never
// waits. The receiver either polls, waits on the channel itself (helper threads and tests), or
// hands the channel a notifier that is called on every send and when the last sender goes: the
// daemon loop's waker, an Asio signal of a coroutine. Either side sees when the other is gone:
// a send fails once the receiver is dropped, and the receiver reports Disconnected once every
// sender is dropped and nothing is left queued.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quavermix {

// Called without the channel's lock held, from the sending thread.
using Notifier = std::function<void()>;

enum class RecvStatus { Value, Empty, Disconnected };

namespace channel_detail {

template <class T>
struct Shared {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
  std::shared_ptr<const Notifier> notifier;

  // Wakes a waiting receiver and the notifier; takes the lock held by `g` and releases it.
  void wake(std::unique_lock<std::mutex>& g) {
    std::shared_ptr<const Notifier> n = notifier;
    g.unlock();
    ready.notify_all();
    if (n && *n) (*n)();
  }
};

}  // namespace channel_detail

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  Sender() = default;
  Sender(const Sender& other) : shared_(other.shared_) { attach(); }
  Sender(Sender&& other) noexcept : shared_(std::move(other.shared_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(shared_, other.shared_);
    return *this;
  }
  ~Sender() { detach(); }

  // False when the receiver is gone (or this sender is empty); the value is then dropped.
  bool send(T value) const {
    if (!shared_) return false;
    std::unique_lock g(shared_->lock);
    if (!shared_->receiver_alive) return false;
    shared_->queue.push_back(std::move(value));
    shared_->wake(g);
    return true;
  }
  explicit operator bool() const { return shared_ != nullptr; }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(Notifier);
  explicit Sender(std::shared_ptr<channel_detail::Shared<T>> s) : shared_(std::move(s)) { attach(); }
  void attach() {
    if (!shared_) return;
    std::lock_guard g(shared_->lock);
    ++shared_->senders;
  }
  void detach() {
    if (!shared_) return;
    std::unique_lock g(shared_->lock);
    --shared_->senders;
    shared_->wake(g);
    shared_.reset();
  }
  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      shared_ = std::move(other.shared_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  ~Receiver() { close(); }

  // Replaces the notifier; an empty one stops notifying.
  void set_notifier(Notifier notifier) {
    if (!shared_) return;
    std::lock_guard g(shared_->lock);
    shared_->notifier = notifier ? std::make_shared<const Notifier>(std::move(notifier)) : nullptr;
  }

  // Takes the oldest value without waiting. Queued values come before Disconnected.
  RecvStatus try_recv(std::optional<T>& out) {
    if (!shared_) return RecvStatus::Disconnected;
    std::lock_guard g(shared_->lock);
    return take(out);
  }
  std::optional<T> try_recv() {
    std::optional<T> out;
    try_recv(out);
    return out;
  }
  // Waits up to `timeout` for a value (helper threads and tests; never a frame loop or a loop
  // that has other sources).
  template <class Rep, class Period>
  RecvStatus recv_for(std::optional<T>& out, std::chrono::duration<Rep, Period> timeout) {
    if (!shared_) return RecvStatus::Disconnected;
    std::unique_lock g(shared_->lock);
    shared_->ready.wait_for(g, timeout, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    return take(out);
  }

  bool has_item() const {
    if (!shared_) return false;
    std::lock_guard g(shared_->lock);
    return !shared_->queue.empty();
  }
  // Every sender is gone (values may still wait).
  bool senders_gone() const {
    if (!shared_) return true;
    std::lock_guard g(shared_->lock);
    return shared_->senders == 0;
  }
  // Every sender is gone and nothing is left.
  bool disconnected() const {
    if (!shared_) return true;
    std::lock_guard g(shared_->lock);
    return shared_->senders == 0 && shared_->queue.empty();
  }
  // Empties the channel; returns how many values were dropped.
  std::size_t drop_all() {
    if (!shared_) return 0;
    std::lock_guard g(shared_->lock);
    std::size_t n = shared_->queue.size();
    shared_->queue.clear();
    return n;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(Notifier);
  explicit Receiver(std::shared_ptr<channel_detail::Shared<T>> s) : shared_(std::move(s)) {}
  RecvStatus take(std::optional<T>& out) {
    if (!shared_->queue.empty()) {
      out.emplace(std::move(shared_->queue.front()));
      shared_->queue.pop_front();
      return RecvStatus::Value;
    }
    return shared_->senders == 0 ? RecvStatus::Disconnected : RecvStatus::Empty;
  }
  void close() {
    if (!shared_) return;
    std::deque<T> dropped;  // destroyed outside the lock
    {
      std::lock_guard g(shared_->lock);
      shared_->receiver_alive = false;
      dropped.swap(shared_->queue);
      shared_->notifier.reset();
    }
    shared_.reset();
  }
  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(Notifier notifier = {}) {
  auto shared = std::make_shared<channel_detail::Shared<T>>();
  if (notifier) shared->notifier = std::make_shared<const Notifier>(std::move(notifier));
  return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace quavermix
