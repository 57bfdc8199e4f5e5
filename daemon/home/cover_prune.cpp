/*
 * Lists the folder and records the modification time and path of every entry but kept. With 200 or
 * more others, it sorts them oldest first and removes the oldest until 199 remain beside kept.
 */
#include "daemon/home/cover_prune.hpp"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

namespace quavermix::daemon {

void prune_cover_cache(const std::filesystem::path& folder, const std::filesystem::path& kept) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<std::pair<fs::file_time_type, fs::path>> others;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    if (p == kept) continue;
    std::error_code time_ec;
    const auto mtime = fs::last_write_time(p, time_ec);
    // Entries whose time cannot be read are neither counted nor removed.
    if (!time_ec) others.emplace_back(mtime, p);
  }
  if (others.size() < kCoverCacheFiles) return;
  std::sort(others.begin(), others.end());
  // E.g. 205 others: 205 - 199 = 6 removed.
  const std::size_t excess = others.size() - (kCoverCacheFiles - 1);
  for (std::size_t i = 0; i < excess; ++i) fs::remove(others[i].second, ec);
}

}  // namespace quavermix::daemon
