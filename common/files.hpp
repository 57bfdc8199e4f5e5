// Whole-file reads and safe whole-file replacement. Files of the console's firmware are
// replaced through a sibling temporary so readers see either the old or the new content,
// never a half-written file, even after a power cut.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace quavermix {

// Writes every byte, retrying short writes and EINTR; the error is the system's wording.
Status write_all(int fd, std::string_view bytes);

// write_all for a socket: a peer that has gone is an error (EPIPE), never a SIGPIPE.
Status send_all(int fd, std::string_view bytes);

// The whole file as bytes; the error text is the system's wording ("No such file or directory").
Result<std::string> read_file(const std::filesystem::path& path);

// `path`'s folder joined with `path`'s file name, a dot and `suffix`.
std::filesystem::path sibling_path(const std::filesystem::path& path, std::string_view suffix);

enum class Replace { Always, OnlyIfAbsent };

// Writes `bytes` to `tmp` and moves it over `path`:
// a stale `tmp` is removed first; `tmp` is created exclusively, without following links, with
// the mode `path` has now (0666 less the umask for a new file); the data is synced, renamed,
// and the folder synced. On failure `tmp` is removed and `path` is untouched.
// With OnlyIfAbsent an existing `path` is never replaced: that is success, nothing written.
Status replace_file(const std::filesystem::path& path, const std::filesystem::path& tmp,
                    std::string_view bytes, Replace how = Replace::Always);

// The text of errno `err` as the system words it.
std::string errno_text(int err);

}  // namespace quavermix
