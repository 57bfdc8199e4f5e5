// One tick of game detection with what follows from it: pause playback when a game starts,
// resume when it ends if the pause was ours.
#pragma once

#include <cstdint>
#include <filesystem>

#include "daemon/game/game_watch.hpp"
#include "daemon/base/state_watch.hpp"
#include "daemon/ostinar/engine.hpp"

namespace quavermix::daemon {

struct GameCheckContext {
  const std::filesystem::path& proc;
  std::uint32_t client_count;  // a connected UI holds the display itself: no game then
  EngineHandle* engine;        // null while the player is stopped
  StateWatch& state;
};

void check_for_game(GameWatch& watch, const GameCheckContext& ctx);

}  // namespace quavermix::daemon
