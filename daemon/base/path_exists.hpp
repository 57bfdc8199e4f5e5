// Whether something is at a path; an error reading it counts as nothing there.
#pragma once

#include <filesystem>
#include <system_error>

namespace quavermix::daemon {

inline bool path_exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

}  // namespace quavermix::daemon
