// UI commands that concern playback, turned into engine commands. Reads the State only to pick
// play or pause and to make seeks and volume steps absolute; never changes it. Quit, browse,
// output, quality and sleep timer belong to the event loop and send nothing here.
#pragma once

#include "daemon/ostinar/command_channel.hpp"
#include "daemon/ostinar/engine_handle.hpp"
#include "ipc/messages.hpp"

namespace quavermix::daemon {

void engine_commands_for(const CommandSender& commands, const ipc::Command& command, const ipc::State& state);
void engine_commands_for(EngineHandle& engine, const ipc::Command& command, const ipc::State& state);

}  // namespace quavermix::daemon
