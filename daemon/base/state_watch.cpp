/*
 * Readers take the shared lock, writers and close the exclusive one; callbacks run only under the
 * subscriber mutex, after the state lock is released, so a callback may take a snapshot.
 */
#include "daemon/base/state_watch.hpp"

namespace quavermix::daemon {

ipc::State StateWatch::snapshot() const {
  std::shared_lock lock(mu_);
  return state_;
}

std::pair<ipc::State, std::uint64_t> StateWatch::snapshot_with_version() const {
  std::shared_lock lock(mu_);
  return {state_, version_};
}

StateWatch::Subscription StateWatch::subscribe(std::function<void()> on_change) {
  std::lock_guard lock(subs_->mu);
  subs_->callbacks.push_back(std::move(on_change));
  // std::list iterators stay valid as other entries come and go, so the Subscription can later
  // erase exactly its own callback.
  return Subscription(subs_, std::prev(subs_->callbacks.end()));
}

void StateWatch::close() {
  {
    std::unique_lock lock(mu_);
    closed_ = true;
  }
  notify();
}

bool StateWatch::closed() const {
  std::shared_lock lock(mu_);
  return closed_;
}

void StateWatch::notify() {
  std::lock_guard lock(subs_->mu);
  for (auto& cb : subs_->callbacks) cb();
}

}  // namespace quavermix::daemon
