// Folders and files whose contents decide what we trust (a server's home, the files the launcher
// shares with us): they must be ours and no wider than we say, whatever the umask or an earlier
// run left.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "common/result.hpp"

namespace quavermix::daemon {

// Refuses the open file or folder `fd` unless it is this user's, then sets its permission bits
// to exactly `mode`.
Status ensure_own_mode(int fd, mode_t mode);

// Creates `dir` (and its missing parents) when absent; refuses it unless it is a real directory,
// not a link to one; then ensure_own_mode.
Status ensure_own_dir(const std::filesystem::path& dir, mode_t mode);

}  // namespace quavermix::daemon
