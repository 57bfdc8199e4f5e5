/*
 * Polls a command file at a fixed interval. take_commands reads and empties it, split_widget_words
 * cuts the bytes into trimmed words, and poll_widget_commands logs each word and sends it down the
 * channel. An unusable file adds a backoff sleep and is warned about once until a good read. The
 * loop returns only when a send fails.
 */
#include "daemon/widget/command_poller.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <thread>

#include "common/files.hpp"
#include "common/unique_fd.hpp"
#include "common/result.hpp"
#include "daemon/base/log.hpp"
#include "daemon/base/text_escape.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {
namespace {

constexpr std::size_t kMaxRead = 4096;

// What one look at the file gave: bytes, nothing to do, or why the file is unusable.
struct Taken {
  std::string bytes;
  std::optional<std::string> unusable;
};

Taken take_commands(const std::filesystem::path& path) {
  struct stat st {};
  // A missing file, or any other lstat failure, means there is nothing to do rather than an error.
  if (::lstat(path.c_str(), &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) return {{}, fmt::format("{} is not a regular file", path.string())};
  if (st.st_size == 0) return {};
  // O_NOFOLLOW fails on a symlink, and the fstat below repeats the regular-file test on what was
  // actually opened.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return {{}, errno_text(errno)};
  if (::fstat(fd.get(), &st) != 0) return {{}, errno_text(errno)};
  if (!S_ISREG(st.st_mode)) return {{}, fmt::format("{} is not a regular file", path.string())};
  std::string bytes(kMaxRead, '\0');
  std::size_t got = 0;
  // Reads at most 4096 bytes, retrying on EINTR and stopping early at end of file.
  while (got < kMaxRead) {
    ssize_t n = ::read(fd.get(), bytes.data() + got, kMaxRead - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {{}, errno_text(errno)};
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  (void)::ftruncate(fd.get(), 0);  // what lies beyond the first 4096 bytes is lost with it
  bytes.resize(got);
  return {std::move(bytes), std::nullopt};
}

}  // namespace

std::vector<std::string> split_widget_words(std::string_view bytes) {
  const std::string text = ipc::to_valid_utf8(bytes);
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // A newline or NUL ends a word, and the extra pass at i == size flushes the last one, so
    // "play\n\nnext" gives two words.
    if (i < text.size() && text[i] != '\n' && text[i] != '\0') continue;
    std::string_view piece = ipc::trim_unicode_space(std::string_view(text).substr(start, i - start));
    if (!piece.empty()) words.emplace_back(piece);
    start = i + 1;
  }
  return words;
}

void poll_widget_commands(Sender<std::string> words, std::filesystem::path path, PollTiming timing) {
  bool warned = false;
  for (;;) {
    std::this_thread::sleep_for(timing.interval);
    Taken taken = take_commands(path);
    if (taken.unusable) {
      if (!warned) log::widget().warn("widget: command file unusable, ignoring widget keys: {}", escape_controls(*taken.unusable));
      std::this_thread::sleep_for(timing.backoff);
      // warned stays set until a poll gets through, so a lasting problem is logged only once.
      warned = true;
      continue;
    }
    for (std::string& word : split_widget_words(taken.bytes)) {
      // The OSD is not the only one who can write this file: a word never forges a log line.
      log::widget().info("widget cmd: {}", escape_controls(word));
      if (!words.send(std::move(word))) return;
    }
    warned = false;
  }
}

}  // namespace quavermix::daemon
