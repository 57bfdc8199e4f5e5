#include "daemon/webapi/http_abort.hpp"

#include <curl/curl.h>

#include <algorithm>

namespace quavermix::daemon::webapi {
namespace {

thread_local HttpAbort* this_thread_abort = nullptr;

}  // namespace

void HttpAbort::abort() {
  std::lock_guard lock(mu_);
  aborted_ = true;
  // A loop between two polls finds its wake-up pending and returns from the next poll at once.
  for (void* m : multis_) curl_multi_wakeup(m);
}

HttpAbort::Scope::Scope(HttpAbort* abort) : previous_(this_thread_abort) { this_thread_abort = abort; }

HttpAbort::Scope::~Scope() { this_thread_abort = previous_; }

HttpAbort* HttpAbort::of_this_thread() { return this_thread_abort; }

HttpAbort::Watch::Watch(HttpAbort* abort, void* multi) : abort_(abort), multi_(multi) {
  if (!abort_ || !multi_) return;
  std::lock_guard lock(abort_->mu_);
  abort_->multis_.push_back(multi_);
}

HttpAbort::Watch::~Watch() {
  if (!abort_ || !multi_) return;
  std::lock_guard lock(abort_->mu_);
  auto& m = abort_->multis_;
  m.erase(std::find(m.begin(), m.end(), multi_));
}

}  // namespace quavermix::daemon::webapi
