/*
 * Scans a /proc-style folder for a game. Each numeric entry other than our own pid and the skipped
 * pids is read for its comm name. The launcher entry only records whether the launcher runs, and
 * known services and ignored names are passed over. The first remaining process with an fd link to
 * a display, GPU or playback PCM device gives a reason text. If none is found and the launcher was
 * not seen running, the launcher's absence is the reason. GameWatch turns these per-tick verdicts
 * into confirmed changes.
 */
#include "daemon/game/game_watch.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "common/files.hpp"
#include "daemon/base/ascii_text.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {
namespace {

// Matched exactly and case-sensitively against the trimmed comm.
constexpr std::array<std::string_view, 11> kNeverGames = {
    "MainUI",       "quavermix",     "quavermixd",      "trimui_osdd",
    "trimui_inputd", "trimui_scened", "trimui_btmanag", "hardwareservice",
    "musicserver",  "keymon",        "thermald",
};

// Prefix matches: "/dev/fb0" catches "/dev/fb0" but not "/dev/fb1".
constexpr std::array<std::string_view, 3> kDevicePrefixes = {"/dev/fb0", "/dev/dri/", "/dev/mali"};
constexpr std::string_view kPcmPrefix = "/dev/snd/pcm";

// Owns a DIR handle and closes it when the scope ends. Copying is deleted so the handle is closed
// exactly once.
class Dir {
 public:
  explicit Dir(const std::filesystem::path& p) : d_(::opendir(p.c_str())) {}
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  ~Dir() {
    if (d_) ::closedir(d_);
  }
  explicit operator bool() const { return d_ != nullptr; }
  DIR* get() const { return d_; }

 private:
  DIR* d_;
};

// A leading digit is required, so "self" and "+5" are not pids. Values above 4294967295 fail in
// from_chars.
std::optional<std::uint32_t> parse_pid(std::string_view name) {
  std::uint32_t v = 0;
  if (name.empty() || name.front() < '0' || name.front() > '9') return std::nullopt;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), v);
  if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return v;
}

std::string read_or_empty(const std::filesystem::path& p) {
  auto r = read_file(p);
  return r ? std::move(*r) : std::string();
}

// The launcher counts as running unless its state letter says stopped (T, t).
bool launcher_running(const std::filesystem::path& stat_file) {
  // Looks at the letter after the first ')' in stat. A missing paren, an unreadable file or
  // nothing after the paren all count as running.
  std::string stat = read_or_empty(stat_file);
  std::size_t paren = stat.find(')');
  if (paren == std::string::npos) return true;
  std::string_view rest = trim_ascii_space(std::string_view(stat).substr(paren + 1));
  return rest.empty() || (rest.front() != 'T' && rest.front() != 't');
}

bool is_game_device(std::string_view target) {
  // PCM nodes count only when their name ends in 'p' (pcmC0D0p yes, pcmC0D0c no).
  if (target.starts_with(kPcmPrefix)) return target.ends_with('p');
  return std::any_of(kDevicePrefixes.begin(), kDevicePrefixes.end(),
                     [&](std::string_view p) { return target.starts_with(p); });
}

// The first open file of the process that is a game device.
std::optional<std::string> game_device_of(const std::filesystem::path& fd_dir) {
  Dir dir(fd_dir);
  if (!dir) return std::nullopt;
  int dfd = ::dirfd(dir.get());
  while (dirent* e = ::readdir(dir.get())) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    // readlinkat does not NUL-terminate, and n gives the length. A target longer than the buffer
    // comes back cut to 4096 bytes.
    char buf[4096];
    ssize_t n = ::readlinkat(dfd, e->d_name, buf, sizeof buf);
    if (n < 0) continue;
    // Invalid bytes are replaced, so the reason text is valid UTF-8.
    std::string target = ipc::to_valid_utf8(std::string_view(buf, static_cast<std::size_t>(n)));
    if (is_game_device(target)) return target;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> scan_for_game(const std::filesystem::path& proc, std::uint32_t own_pid,
                                         const std::vector<std::uint32_t>& skip_pids,
                                         const std::vector<std::string>& ignore) {
  bool launcher_seen_running = false;
  Dir dir(proc);
  // An unopenable proc folder means no process is seen, so the launcher reason is returned.
  if (dir) {
    while (dirent* e = ::readdir(dir.get())) {
      auto pid = parse_pid(e->d_name);
      if (!pid || *pid == own_pid) continue;
      if (std::find(skip_pids.begin(), skip_pids.end(), *pid) != skip_pids.end()) continue;
      const std::filesystem::path pdir = proc / e->d_name;
      std::string comm = read_or_empty(pdir / "comm");
      std::string_view name = trim_ascii_space(comm);
      // The launcher is never a game itself, even while it holds the display.
      if (name == "MainUI") {
        if (launcher_running(pdir / "stat")) launcher_seen_running = true;
        continue;
      }
      if (std::find(kNeverGames.begin(), kNeverGames.end(), name) != kNeverGames.end()) continue;
      if (std::find(ignore.begin(), ignore.end(), name) != ignore.end()) continue;
      // Entries are taken in readdir order, so with several games the first one listed becomes the
      // reason.
      if (auto target = game_device_of(pdir / "fd"))
        return fmt::format("{} (pid {}) has {} open", name, *pid, *target);
    }
  }
  if (!launcher_seen_running) return std::string("MainUI is stopped or not running");
  return std::nullopt;
}

GameWatch::Change GameWatch::observe(bool game_seen) {
  // A verdict that agrees with the confirmed state clears any pending count, so the three
  // differing ticks must come in a row.
  if (game_seen == active_) {
    confirm_count_ = 0;
    return Change::None;
  }
  // From inactive, two true ticks reach counts 1 and 2 and return None. The third true reaches 3,
  // resets the count and returns Began.
  if (++confirm_count_ < 3) return Change::None;
  confirm_count_ = 0;
  active_ = game_seen;
  return active_ ? Change::Began : Change::Ended;
}

}  // namespace quavermix::daemon
