// The stop cell of one engine run: a watched boolean that starts false and is set once to end
// the run's tasks (WebSocket client, supervisor). Receivers read the value and wait for a change;
// a sender that is gone counts as a stop, so a dropped handle never leaves a task behind.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace quavermix::daemon {

namespace detail {
struct StopCellState;
}

// Keeps a change callback registered; destroying it takes the callback back.
class StopRegistration {
 public:
  StopRegistration() = default;
  StopRegistration(std::shared_ptr<detail::StopCellState> s, std::uint64_t id) : s_(std::move(s)), id_(id) {}
  StopRegistration(StopRegistration&& o) noexcept : s_(std::move(o.s_)), id_(o.id_) {}
  StopRegistration& operator=(StopRegistration&& o) noexcept;
  ~StopRegistration() { reset(); }
  void reset();

 private:
  std::shared_ptr<detail::StopCellState> s_;
  std::uint64_t id_ = 0;
};

class StopReceiver {
 public:
  StopReceiver() = default;
  explicit StopReceiver(std::shared_ptr<detail::StopCellState> s);
  StopReceiver(const StopReceiver& o);  // a new receiver that has seen what `o` has seen
  StopReceiver(StopReceiver&& o) noexcept : s_(std::move(o.s_)), seen_(o.seen_) {}
  StopReceiver& operator=(StopReceiver o) noexcept {
    std::swap(s_, o.s_);
    std::swap(seen_, o.seen_);
    return *this;
  }
  ~StopReceiver();

  bool value() const;
  // A set this receiver has not marked seen, or the sender is gone.
  bool changed() const;
  void mark_seen();

  // Calls `f` once, on the thread that sets the cell or drops its sender; at once (on this
  // thread) when changed() already holds. Keep `f` short: it runs outside every lock.
  StopRegistration on_change(std::function<void()> f) const;

 private:
  std::shared_ptr<detail::StopCellState> s_;
  std::uint64_t seen_ = 0;
};

class StopSender {
 public:
  StopSender() = default;
  explicit StopSender(std::shared_ptr<detail::StopCellState> s) : s_(std::move(s)) {}
  StopSender(StopSender&&) noexcept = default;
  StopSender& operator=(StopSender&& o) noexcept;
  ~StopSender() { release(); }

  // Sets the cell to true and wakes every waiter. False (and nothing set) when no receiver is
  // left to hear it.
  bool set();
  StopReceiver subscribe() const;

 private:
  void release();
  std::shared_ptr<detail::StopCellState> s_;
};

std::pair<StopSender, StopReceiver> make_stop_cell();

// Ends on the next change (or at once when one is unseen), and marks it seen.
boost::asio::awaitable<void> wait_for_stop(StopReceiver& stop);

// The first of `d` passing or a change: true on a change or a gone sender (the change is
// marked seen), else the cell's value after the full wait. A cell that already reads true
// answers true at once: it never goes back, so there is nothing to wait for.
boost::asio::awaitable<bool> sleep_or_stop(std::chrono::steady_clock::duration d, StopReceiver& stop);

}  // namespace quavermix::daemon
