// The Home tile covers in memory: URL to pending, failed or loaded thumbnail, first in, first
// out, at most 60 URLs. A URL is asked for again only once it has left the cache.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "ui/fb/thumbnail.hpp"

namespace quavermix::ui {

struct CoverPending {};
struct CoverFailed {};
using CoverEntry = std::variant<CoverPending, CoverFailed, Thumbnail>;

class CoverCache {
 public:
  static constexpr std::size_t kMaxEntries = 60;

  bool contains(const std::string& url) const { return entries_.contains(url); }
  std::size_t size() const { return entries_.size(); }
  // The thumbnail when the entry is loaded.
  const Thumbnail* get(const std::string& url) const;
  const CoverEntry* entry(const std::string& url) const;

  // A new request: the URL becomes pending and the oldest URLs beyond 60 are dropped.
  void insert_pending(const std::string& url);
  // A decode finished: loaded or failed, when the URL is still cached.
  void store(const std::string& url, std::optional<Thumbnail> thumbnail);
  // The request was answered with something other than a cover.
  void fail(const std::string& url);
  // A pending request that will never be answered (its connection is gone): the URL leaves the
  // cache so that it can be asked for again.
  void forget_pending(const std::string& url);

 private:
  std::unordered_map<std::string, CoverEntry> entries_;
  std::deque<std::string> order_;
};

}  // namespace quavermix::ui
