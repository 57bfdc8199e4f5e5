// The thread that collects the launcher's key words from the widget's command file: it polls
// the file, takes what is there (at most 4096 bytes), empties it and sends one word per line
// to the event loop. The file is opened without following links and must be a regular file,
// so a link planted at its name cannot make the daemon read or truncate another file.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/channel.hpp"

namespace quavermix::daemon {

struct PollTiming {
  std::chrono::milliseconds interval{80};
  std::chrono::milliseconds backoff{2000};  // after an unusable file
};

// The words of what was read: split at "\n" and NUL, trimmed of Unicode white space, empty
// pieces dropped; invalid UTF-8 becomes U+FFFD.
std::vector<std::string> split_widget_words(std::string_view bytes);

// Thread body; returns once a word cannot be sent because the receiver is gone.
void poll_widget_commands(Sender<std::string> words, std::filesystem::path path, PollTiming timing);

}  // namespace quavermix::daemon
