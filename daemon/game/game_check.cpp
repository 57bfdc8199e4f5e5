#include "daemon/game/game_check.hpp"

#include <unistd.h>

#include "daemon/base/log.hpp"
#include "daemon/base/text_escape.hpp"

namespace quavermix::daemon {

void check_for_game(GameWatch& watch, const GameCheckContext& ctx) {
  std::optional<std::string> game;
  if (ctx.client_count == 0) {
    std::vector<std::uint32_t> skip;
    if (ctx.engine) skip = ctx.engine->child_pids()->get();
    game = scan_for_game(ctx.proc, static_cast<std::uint32_t>(::getpid()), skip, watch.ignore());
  }

  switch (watch.observe(game.has_value())) {
    case GameWatch::Change::None:
      return;
    case GameWatch::Change::Began:
      // The reason carries another process's name and file path: never raw into the log.
      log::game().info("game detected: {}", escape_controls(*game));
      if (ctx.engine && ctx.state.read([](const ipc::State& st) { return st.playing; })) {
        log::core().info("pausing for game");
        send_engine_command(*ctx.engine, "pause");
        ctx.state.modify([](ipc::State& st) { st.paused_for_game = true; });
      }
      return;
    case GameWatch::Change::Ended:
      log::game().info("game ended");
      if (ctx.engine && ctx.state.read([](const ipc::State& st) { return st.paused_for_game; })) {
        log::core().info("resuming after game");
        send_engine_command(*ctx.engine, "play");
        ctx.state.modify([](ipc::State& st) { st.paused_for_game = false; });
      }
      return;
  }
}

}  // namespace quavermix::daemon
