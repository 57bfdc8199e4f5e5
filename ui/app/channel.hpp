// An unbounded channel between threads: any number of senders, one receiver. The UI thread
// polls it without waiting; either side sees when the other is gone (a send fails once the
// receiver is dropped; the receiver reports Disconnected once every sender is dropped and
// nothing is left queued).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace quavermix::ui {

namespace channel_detail {

template <class T>
struct Shared {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
};

}  // namespace channel_detail

enum class RecvStatus { Value, Empty, Disconnected };

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  Sender(const Sender& other) : shared_(other.shared_) { attach(); }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(shared_, other.shared_);
    return *this;
  }
  ~Sender() { detach(); }

  // False when the receiver is gone; the value is then dropped.
  bool send(T value) {
    if (!shared_) return false;
    {
      std::lock_guard g(shared_->lock);
      if (!shared_->receiver_alive) return false;
      shared_->queue.push_back(std::move(value));
    }
    shared_->ready.notify_one();
    return true;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Sender(std::shared_ptr<channel_detail::Shared<T>> s) : shared_(std::move(s)) { attach(); }
  void attach() {
    if (!shared_) return;
    std::lock_guard g(shared_->lock);
    ++shared_->senders;
  }
  void detach() {
    if (!shared_) return;
    {
      std::lock_guard g(shared_->lock);
      --shared_->senders;
    }
    shared_->ready.notify_all();
    shared_.reset();
  }
  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <class T>
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver other) noexcept {
    std::swap(shared_, other.shared_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  ~Receiver() {
    if (!shared_) return;
    std::lock_guard g(shared_->lock);
    shared_->receiver_alive = false;
    shared_->queue.clear();
  }

  // Takes the oldest value without waiting. Queued values come before Disconnected.
  RecvStatus try_recv(std::optional<T>& out) {
    std::lock_guard g(shared_->lock);
    return take(out);
  }
  std::optional<T> try_recv() {
    std::optional<T> out;
    try_recv(out);
    return out;
  }
  // Waits up to `timeout` for a value (for tests and helper threads, never the frame loop).
  template <class Rep, class Period>
  RecvStatus recv_for(std::optional<T>& out, std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock g(shared_->lock);
    shared_->ready.wait_for(g, timeout, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    return take(out);
  }
  bool disconnected() {
    std::lock_guard g(shared_->lock);
    return shared_->queue.empty() && shared_->senders == 0;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Receiver(std::shared_ptr<channel_detail::Shared<T>> s) : shared_(std::move(s)) {}
  RecvStatus take(std::optional<T>& out) {
    if (!shared_->queue.empty()) {
      out.emplace(std::move(shared_->queue.front()));
      shared_->queue.pop_front();
      return RecvStatus::Value;
    }
    return shared_->senders == 0 ? RecvStatus::Disconnected : RecvStatus::Empty;
  }
  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto shared = std::make_shared<channel_detail::Shared<T>>();
  return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace quavermix::ui
