// Keeps the covers folder at 200 files: after a download has added one, the oldest of the
// others go until 199 remain. Silent: a folder that cannot be listed or a file that cannot be
// removed is left as it is.
#pragma once

#include <cstddef>
#include <filesystem>

namespace quavermix::daemon {

inline constexpr std::size_t kCoverCacheFiles = 200;

// Oldest modification time first, equal times in path order; `kept` (the new file) never goes.
void prune_cover_cache(const std::filesystem::path& folder, const std::filesystem::path& kept);

}  // namespace quavermix::daemon
