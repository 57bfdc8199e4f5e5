/*
 * Runs one detection tick. The process table is scanned only while no client is connected;
 * otherwise the tick counts as no game. The result goes to GameWatch, and a confirmed start or end
 * is logged, with the reason escaped.
 */
#include "daemon/game/game_check.hpp"

#include <unistd.h>

#include "daemon/base/log.hpp"
#include "daemon/base/text_escape.hpp"

namespace quavermix::daemon {

GameWatch::Change check_for_game(GameWatch& watch, const std::filesystem::path& proc, std::uint32_t client_count,
                                 const std::vector<std::uint32_t>& skip_pids) {
  std::optional<std::string> game;
  // The daemon passes its own pid, so it never counts itself as a game.
  if (client_count == 0) game = scan_for_game(proc, static_cast<std::uint32_t>(::getpid()), skip_pids, watch.ignore());

  GameWatch::Change change = watch.observe(game.has_value());
  if (change == GameWatch::Change::Began) {
    // The reason carries another process's name and file path: never raw into the log.
    log::game().info("game detected: {}", escape_controls(*game));
  } else if (change == GameWatch::Change::Ended) {
    log::game().info("game ended");
  }
  return change;
}

}  // namespace quavermix::daemon
