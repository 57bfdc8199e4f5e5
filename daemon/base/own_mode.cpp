#include "daemon/base/own_mode.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/files.hpp"
#include "common/unique_fd.hpp"

namespace quavermix::daemon {

Status ensure_own_mode(int fd, mode_t mode) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Error{errno_text(errno)};
  if (st.st_uid != ::geteuid()) return Error{fmt::format("owned by uid {}, not {}", st.st_uid, ::geteuid())};
  // New (the umask narrowed it) or left wider by a crash or an older run: only we may set it.
  if ((st.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0)
    return Error{fmt::format("mode {:04o}, cannot make it {:04o}: {}", st.st_mode & 07777, mode, errno_text(errno))};
  return ok_status();
}

Status ensure_own_dir(const std::filesystem::path& dir, mode_t mode) {
  std::error_code ec;
  std::filesystem::create_directories(dir.parent_path(), ec);  // a failure shows in the mkdir
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return Error{errno_text(errno)};
  // Looked at and changed through one descriptor: a name swapped meanwhile changes nothing else.
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return Error{errno == ENOTDIR || errno == ELOOP ? "not a directory" : errno_text(errno)};
  return ensure_own_mode(fd.get(), mode);
}

}  // namespace quavermix::daemon
