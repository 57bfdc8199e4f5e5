// The process-wide covers folder, recorded once at start-up and read by the cover cache.
#pragma once

#include <filesystem>
#include <optional>

namespace quavermix::daemon {

// Records `dir` unless a folder was recorded before (the first value stays).
void set_cover_dir(const std::filesystem::path& dir);
std::optional<std::filesystem::path> cover_dir();

}  // namespace quavermix::daemon
