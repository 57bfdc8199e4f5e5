/*
 * Checks the log's size before opening it and renames it aside when over the limit; rename
 * replaces an earlier old copy.
 */
#include "daemon/base/rotating_log.hpp"

#include <fcntl.h>

#include <system_error>

namespace quavermix::daemon {

UniqueFd open_rotating_log(const std::filesystem::path& folder, const std::string& name) {
  std::filesystem::path path = folder / name;
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kRotateAboveBytes) {
    std::filesystem::path old = path;
    // "x.log" becomes "x.log.old"; a name without an extension simply gains ".log.old".
    old.replace_extension("log.old");
    std::filesystem::rename(path, old, ec);
  }
  return UniqueFd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
}

}  // namespace quavermix::daemon
