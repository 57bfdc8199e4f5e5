/*
 * One mutex-guarded shared state holds the stop cell. set() bumps a version, and each receiver
 * compares that version with the one it last marked seen. Callbacks wait in a map keyed by
 * registration id. Firing swaps the map out under the lock and runs the callbacks after unlocking,
 * so a callback may take the lock again. The two coroutine helpers turn a change callback into a
 * ring of an AsyncSignal.
 */
#include "daemon/ostinar/stop_cell.hpp"

#include <boost/asio/this_coro.hpp>

#include <map>
#include <mutex>
#include <vector>

#include "daemon/base/async_signal.hpp"

namespace quavermix::daemon {

namespace detail {
struct StopCellState {
  std::mutex mu;
  bool value = false;
  std::uint64_t version = 0;
  bool sender_alive = true;
  std::size_t receivers = 0;
  std::uint64_t next_id = 1;
  // Keyed by id so a StopRegistration erases exactly its own callback; ids start at 1 and only
  // grow, while an empty registration holds 0.
  std::map<std::uint64_t, std::function<void()>> waiters;

  // Called with `lock` held; runs every waiter after releasing it.
  void fire(std::unique_lock<std::mutex>& lock) {
    std::map<std::uint64_t, std::function<void()>> run;
    // Swapping empties the map, so each callback runs at most once, and a registration reset
    // afterwards finds nothing to erase.
    run.swap(waiters);
    lock.unlock();
    for (auto& [id, f] : run) f();
  }
};
}  // namespace detail

StopRegistration& StopRegistration::operator=(StopRegistration&& o) noexcept {
  reset();
  s_ = std::move(o.s_);
  id_ = o.id_;
  return *this;
}

void StopRegistration::reset() {
  if (!s_) return;
  std::lock_guard lock(s_->mu);
  s_->waiters.erase(id_);
  s_.reset();
}

StopReceiver::StopReceiver(std::shared_ptr<detail::StopCellState> s) : s_(std::move(s)) {
  std::lock_guard lock(s_->mu);
  ++s_->receivers;
  // A new receiver starts at the current version, so a set made before it existed does not count
  // as a change for it.
  seen_ = s_->version;
}

StopReceiver::StopReceiver(const StopReceiver& o) : s_(o.s_), seen_(o.seen_) {
  if (!s_) return;
  std::lock_guard lock(s_->mu);
  ++s_->receivers;
}

StopReceiver::~StopReceiver() {
  if (!s_) return;
  std::lock_guard lock(s_->mu);
  --s_->receivers;
}

bool StopReceiver::value() const {
  // A receiver without state, whether default-built or moved from, reads as stopped.
  if (!s_) return true;
  std::lock_guard lock(s_->mu);
  return s_->value;
}

bool StopReceiver::changed() const {
  if (!s_) return true;
  std::lock_guard lock(s_->mu);
  return s_->version != seen_ || !s_->sender_alive;
}

void StopReceiver::mark_seen() {
  if (!s_) return;
  std::lock_guard lock(s_->mu);
  seen_ = s_->version;
}

StopRegistration StopReceiver::on_change(std::function<void()> f) const {
  if (!s_) {
    f();
    return {};
  }
  std::unique_lock lock(s_->mu);
  // This is checked under the same lock that set() and release() take, so no change can slip in
  // between this check and the registration.
  if (s_->version != seen_ || !s_->sender_alive) {
    lock.unlock();
    f();
    return {};
  }
  std::uint64_t id = s_->next_id++;
  s_->waiters.emplace(id, std::move(f));
  return StopRegistration(s_, id);
}

StopSender& StopSender::operator=(StopSender&& o) noexcept {
  release();
  s_ = std::move(o.s_);
  return *this;
}

bool StopSender::set() {
  if (!s_) return false;
  std::unique_lock lock(s_->mu);
  if (s_->receivers == 0) return false;
  s_->value = true;
  ++s_->version;
  s_->fire(lock);
  return true;
}

StopReceiver StopSender::subscribe() const { return StopReceiver(s_); }

void StopSender::release() {
  if (!s_) return;
  std::unique_lock lock(s_->mu);
  // Clearing sender_alive and firing makes changed() true for every receiver, and the helpers
  // below treat that as a stop.
  s_->sender_alive = false;
  s_->fire(lock);
  s_.reset();
}

std::pair<StopSender, StopReceiver> make_stop_cell() {
  auto s = std::make_shared<detail::StopCellState>();
  StopReceiver r(s);
  return {StopSender(std::move(s)), std::move(r)};
}

boost::asio::awaitable<void> wait_for_stop(StopReceiver& stop) {
  auto signal = AsyncSignal::make(co_await boost::asio::this_coro::executor);
  // reg lives until the coroutine ends, so the ringer stays registered for the whole wait.
  auto reg = stop.on_change([signal] { signal->ring(); });
  co_await signal->wait();
  stop.mark_seen();
}

boost::asio::awaitable<bool> sleep_or_stop(std::chrono::steady_clock::duration d, StopReceiver& stop) {
  if (stop.value()) {
    stop.mark_seen();
    co_return true;
  }
  auto signal = AsyncSignal::make(co_await boost::asio::this_coro::executor);
  auto reg = stop.on_change([signal] { signal->ring(); });
  bool rung = co_await signal->wait_until(std::chrono::steady_clock::now() + d);
  if (rung || stop.changed()) {
    stop.mark_seen();
    co_return true;
  }
  // Reached only after a full timeout with no unseen set; the value was false on entry.
  co_return stop.value();
}

}  // namespace quavermix::daemon
