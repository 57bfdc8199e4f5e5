// Game detection from the process table. A game is a foreign process holding the display or
// a playback sound device open, or the launcher (MainUI) being stopped or gone, which is what
// the launcher does while a game has the screen. A change of verdict must hold for three
// ticks in a row before it counts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quavermix::daemon {

// One look at the process table under `proc`. Skips `own_pid` and `skip_pids` (the engine and
// its sound server hold the sound device), and the built-in and `ignore` names. Gives the
// reason text when a game is seen, nothing otherwise.
std::optional<std::string> scan_for_game(const std::filesystem::path& proc, std::uint32_t own_pid,
                                         const std::vector<std::uint32_t>& skip_pids,
                                         const std::vector<std::string>& ignore);

class GameWatch {
 public:
  explicit GameWatch(std::vector<std::string> ignore) : ignore_(std::move(ignore)) {}

  enum class Change { None, Began, Ended };
  // Feeds one tick's verdict; says when the confirmed state flips.
  Change observe(bool game_seen);

  bool active() const { return active_; }
  const std::vector<std::string>& ignore() const { return ignore_; }

 private:
  bool active_ = false;
  std::uint32_t confirm_count_ = 0;
  std::vector<std::string> ignore_;
};

}  // namespace quavermix::daemon
