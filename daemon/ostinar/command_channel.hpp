// The engine command channel of one run: command frames from the event loop to the WebSocket
// client task. Unbounded, so a send never waits; the one receiver is woken through its
// AsyncSignal when a frame arrives or the last sender goes.
#pragma once

#include <boost/json/value.hpp>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "daemon/ostinar/async_signal.hpp"

namespace quavermix::daemon {

namespace detail {
struct CommandChannelState {
  std::mutex mu;
  std::deque<boost::json::value> items;
  std::size_t senders = 0;
  bool receiver_alive = true;
  std::shared_ptr<AsyncSignal> signal;

  void ring(std::unique_lock<std::mutex>& lock) {
    auto s = signal;
    lock.unlock();
    if (s) s->ring();
  }
};
}  // namespace detail

class CommandSender {
 public:
  CommandSender() = default;
  explicit CommandSender(std::shared_ptr<detail::CommandChannelState> s) : s_(std::move(s)) { add(); }
  CommandSender(const CommandSender& o) : s_(o.s_) { add(); }
  CommandSender(CommandSender&& o) noexcept : s_(std::move(o.s_)) {}
  CommandSender& operator=(CommandSender o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~CommandSender() {
    if (!s_) return;
    std::unique_lock lock(s_->mu);
    --s_->senders;
    s_->ring(lock);
  }

  // False when the receiver is gone; the frame is then dropped.
  bool send(boost::json::value frame) const {
    if (!s_) return false;
    std::unique_lock lock(s_->mu);
    if (!s_->receiver_alive) return false;
    s_->items.push_back(std::move(frame));
    s_->ring(lock);
    return true;
  }

 private:
  void add() {
    if (!s_) return;
    std::lock_guard lock(s_->mu);
    ++s_->senders;
  }
  std::shared_ptr<detail::CommandChannelState> s_;
};

class CommandReceiver {
 public:
  CommandReceiver() = default;
  explicit CommandReceiver(std::shared_ptr<detail::CommandChannelState> s) : s_(std::move(s)) {}
  CommandReceiver(CommandReceiver&&) noexcept = default;
  CommandReceiver& operator=(CommandReceiver&& o) noexcept {
    close();
    s_ = std::move(o.s_);
    return *this;
  }
  ~CommandReceiver() { close(); }

  // Rung on every send and when the last sender goes.
  void set_signal(std::shared_ptr<AsyncSignal> signal) {
    std::lock_guard lock(s_->mu);
    s_->signal = std::move(signal);
  }
  std::optional<boost::json::value> try_recv() {
    std::lock_guard lock(s_->mu);
    if (s_->items.empty()) return std::nullopt;
    boost::json::value v = std::move(s_->items.front());
    s_->items.pop_front();
    return v;
  }
  // Empties the channel; returns how many frames were dropped.
  std::size_t drop_all() {
    std::lock_guard lock(s_->mu);
    std::size_t n = s_->items.size();
    s_->items.clear();
    return n;
  }
  // Every sender is gone (frames may still wait).
  bool senders_gone() const {
    std::lock_guard lock(s_->mu);
    return s_->senders == 0;
  }

 private:
  void close() {
    if (!s_) return;
    std::lock_guard lock(s_->mu);
    s_->receiver_alive = false;
    s_->items.clear();
    s_->signal.reset();
  }
  std::shared_ptr<detail::CommandChannelState> s_;
};

inline std::pair<CommandSender, CommandReceiver> make_command_channel() {
  auto s = std::make_shared<detail::CommandChannelState>();
  return {CommandSender(s), CommandReceiver(s)};
}

}  // namespace quavermix::daemon
