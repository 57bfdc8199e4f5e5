// The one authoritative player State, shared by broadcast: writers change it under the write
// lock and advance the version; every subscriber is then told, and compares versions to know
// it has something new. No per-field tracking: any write makes every client send a line.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "ipc/messages.hpp"

namespace quavermix::daemon {

class StateWatch {
 public:
  explicit StateWatch(ipc::State initial) : state_(std::move(initial)) {}

  // A copy taken under the read lock.
  ipc::State snapshot() const;
  // Runs f(const State&) under the read lock and returns its result.
  template <class F>
  auto read(F&& f) const {
    std::shared_lock lock(mu_);
    return f(static_cast<const ipc::State&>(state_));
  }
  // Runs f(State&) under the write lock, advances the version, notifies.
  template <class F>
  void modify(F&& f) {
    {
      std::unique_lock lock(mu_);
      f(state_);
      ++version_;
    }
    notify();
  }
  // The snapshot and the version it belongs to, taken together.
  std::pair<ipc::State, std::uint64_t> snapshot_with_version() const;

  // Called after every write (and at close) on the writer's thread; keep it short.
  class Subscription;
  Subscription subscribe(std::function<void()> on_change);

  // The writer is gone: subscribers see closed() and end.
  void close();
  bool closed() const;

 private:
  struct Subscribers {
    std::mutex mu;
    std::list<std::function<void()>> callbacks;
  };
  void notify();

  mutable std::shared_mutex mu_;
  ipc::State state_;
  std::uint64_t version_ = 0;
  bool closed_ = false;
  std::shared_ptr<Subscribers> subs_ = std::make_shared<Subscribers>();
};

class StateWatch::Subscription {
 public:
  Subscription() = default;
  Subscription(std::shared_ptr<Subscribers> subs, std::list<std::function<void()>>::iterator it)
      : subs_(std::move(subs)), it_(it) {}
  Subscription(Subscription&& o) noexcept : subs_(std::move(o.subs_)), it_(o.it_) {}
  Subscription& operator=(Subscription&& o) noexcept {
    reset();
    subs_ = std::move(o.subs_);
    it_ = o.it_;
    return *this;
  }
  ~Subscription() { reset(); }

 private:
  void reset() {
    if (!subs_) return;
    std::lock_guard lock(subs_->mu);
    subs_->callbacks.erase(it_);
    subs_.reset();
  }
  std::shared_ptr<Subscribers> subs_;
  std::list<std::function<void()>>::iterator it_;
};

}  // namespace quavermix::daemon
