/*
 * Whole-file input and output on raw descriptors. write_all and send_all share one loop, put_all,
 * that retries EINTR and short writes, and read_file reads 16 KiB at a time until end of file.
 * replace_file runs a fixed sequence: stat the target, remove a stale temporary, create the
 * temporary exclusively, copy the target's mode, write, fsync, close, rename over the target (or
 * link-and-unlink where a no-replace rename is unsupported), then fsync the folder. Each failure
 * after the temporary exists removes it, so the target is left as it was.
 */
#include "common/files.hpp"

#include "common/unique_fd.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace quavermix {
namespace {

// Wraps the system's wording for the code as an Error.
Error os_error(int err) { return Error{errno_text(err)}; }

// Moves tmp to path, failing with EEXIST when path exists already.
int rename_no_replace(const char* tmp, const char* path) {
  if (::renameat2(AT_FDCWD, tmp, AT_FDCWD, path, RENAME_NOREPLACE) == 0) return 0;
  // Only these two codes fall back to a hard link; any other failure, EEXIST included, goes back
  // to the caller.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system cannot rename without replacing: a hard link refuses an existing name too.
  if (::link(tmp, path) != 0) return errno;
  ::unlink(tmp);
  return 0;
}

void sync_folder(const std::filesystem::path& path) {
  std::filesystem::path dir = path.parent_path();
  // A bare file name has no parent, so its folder is the working directory.
  if (dir.empty()) dir = ".";
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Syncing the folder makes the rename's new entry durable; if the folder cannot be opened the
  // sync is skipped.
  if (fd) ::fsync(fd.get());
}

// Offers the rest of `bytes` to `put` until it has taken them all.
template <class Put>
Status put_all(std::string_view bytes, Put put) {
  while (!bytes.empty()) {
    // For example 10 bytes with put taking 4 leaves 6 for the next round.
    ssize_t n = put(bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    // A zero-byte write would otherwise loop forever.
    if (n == 0) return Error{"failed to write whole buffer"};
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

}  // namespace

std::string errno_text(int err) { return std::generic_category().message(err); }

Status write_all(int fd, std::string_view bytes) {
  return put_all(bytes, [fd](std::string_view b) { return ::write(fd, b.data(), b.size()); });
}

Status send_all(int fd, std::string_view bytes) {
  // MSG_NOSIGNAL turns a gone peer into EPIPE instead of a signal.
  return put_all(bytes, [fd](std::string_view b) { return ::send(fd, b.data(), b.size(), MSG_NOSIGNAL); });
}

Result<std::string> read_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return os_error(errno);
  std::string out;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// For "/a/b.conf" and "tmp" this is "/a/b.conf.tmp".
std::filesystem::path sibling_path(const std::filesystem::path& path, std::string_view suffix) {
  std::string name = path.filename().string();
  name += '.';
  name += suffix;
  return path.parent_path() / name;
}

Status replace_file(const std::filesystem::path& path, const std::filesystem::path& tmp,
                    std::string_view bytes, Replace how) {
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  // errno is only read when stat failed: a failure other than ENOENT, such as a denied search, is
  // reported rather than taken as absence.
  if (how == Replace::OnlyIfAbsent && (exists || errno != ENOENT)) {
    if (exists) return ok_status();
    return os_error(errno);
  }

  // A leftover temporary would make the exclusive create below fail.
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) return os_error(errno);
  UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) return os_error(errno);

  // The descriptor is closed before the temporary is unlinked.
  auto fail = [&](Error e) -> Status {
    fd.reset();
    ::unlink(tmp.c_str());
    return e;
  };
  // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
  if (exists && ::fchmod(fd.get(), st.st_mode & 07777) != 0) return fail(os_error(errno));
  if (auto w = write_all(fd.get(), bytes); !w) return fail(Error{w.error()});
  // The data must be on disk before the rename makes it visible under the target's name.
  if (::fsync(fd.get()) != 0) return fail(os_error(errno));
  if (!fd.close()) return fail(os_error(errno));

  int err = 0;
  if (how == Replace::OnlyIfAbsent)
    err = rename_no_replace(tmp.c_str(), path.c_str());
  else if (::rename(tmp.c_str(), path.c_str()) != 0)
    err = errno;
  // Another writer created the target between the stat and the rename; that counts as success and
  // the temporary is removed.
  if (err == EEXIST && how == Replace::OnlyIfAbsent) {
    ::unlink(tmp.c_str());
    return ok_status();
  }
  if (err != 0) return fail(os_error(err));
  sync_folder(path);
  return ok_status();
}

}  // namespace quavermix
