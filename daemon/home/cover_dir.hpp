// The folder the cover images are kept in: cache/covers, made once at start-up and handed as
// a value to whoever stores or serves covers. Every cover file in it is named by a SHA-1: of the
// image URL for a cover the UI asks for, of the track URI for the now-playing cover.
#pragma once

#include <filesystem>
#include <string_view>

namespace quavermix::daemon {

// cache_dir/"covers", created when missing. A folder that cannot be made shows later, when
// a cover cannot be stored in it.
std::filesystem::path make_cover_dir(const std::filesystem::path& cache_dir);

// `cover_dir`/<sha1_hex of `key`>.jpg, whatever the image's real format.
std::filesystem::path cover_file_name(const std::filesystem::path& cover_dir, std::string_view key);

}  // namespace quavermix::daemon
