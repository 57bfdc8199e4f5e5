// The folder the cover images are kept in: cache/covers, made once at start-up and handed as
// a value to whoever stores or serves covers.
#pragma once

#include <filesystem>

namespace quavermix::daemon {

// cache_dir/"covers", created when missing. A folder that cannot be made shows later, when
// a cover cannot be stored in it.
std::filesystem::path make_cover_dir(const std::filesystem::path& cache_dir);

}  // namespace quavermix::daemon
