// One tick of game detection: look at the process table (unless a UI is connected, which
// holds the display itself) and feed the verdict to the watch. The caller decides what a
// change means for playback.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "daemon/game/game_watch.hpp"

namespace quavermix::daemon {

// `skip_pids` are the player's own children (they hold the sound device). A confirmed change
// is logged here, with the reason a game was seen.
GameWatch::Change check_for_game(GameWatch& watch, const std::filesystem::path& proc, std::uint32_t client_count,
                                 const std::vector<std::uint32_t>& skip_pids);

}  // namespace quavermix::daemon
