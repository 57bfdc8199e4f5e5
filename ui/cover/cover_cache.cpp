/*
 * Each URL lives in a map entry and appears once in a deque kept in insertion order.
 * insert_pending trims the cache from the deque's front. Lookups never reorder the deque, so
 * eviction follows first insertion, not use.
 */
#include "ui/cover/cover_cache.hpp"

#include <algorithm>

namespace quavermix::ui {

const CoverEntry* CoverCache::entry(const std::string& url) const {
  const auto it = entries_.find(url);
  return it == entries_.end() ? nullptr : &it->second;
}

const Thumbnail* CoverCache::get(const std::string& url) const {
  const auto* e = entry(url);
  return e ? std::get_if<Thumbnail>(e) : nullptr;
}

void CoverCache::insert_pending(const std::string& url) {
  // Only a new key takes a deque slot; asking for a cached URL again resets it to pending without
  // adding a duplicate.
  if (entries_.insert_or_assign(url, CoverPending{}).second) order_.push_back(url);
  while (order_.size() > kMaxEntries) {
    entries_.erase(order_.front());
    order_.pop_front();
  }
}

void CoverCache::store(const std::string& url, std::optional<Thumbnail> thumbnail) {
  const auto it = entries_.find(url);
  // A result for a URL that has already been evicted is dropped.
  if (it == entries_.end()) return;
  if (thumbnail) {
    it->second = std::move(*thumbnail);
  } else {
    it->second = CoverFailed{};
  }
}

void CoverCache::fail(const std::string& url) {
  const auto it = entries_.find(url);
  if (it != entries_.end()) it->second = CoverFailed{};
}

void CoverCache::forget_pending(const std::string& url) {
  const auto it = entries_.find(url);
  if (it == entries_.end() || !std::holds_alternative<CoverPending>(it->second)) return;
  entries_.erase(it);
  std::erase(order_, url);
}

}  // namespace quavermix::ui
