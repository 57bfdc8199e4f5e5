// How the engine program is started: directly, or through the dynamic loader shipped in its
// "lib" folder, with its arguments and environment. Standard streams are the caller's.
#pragma once

#include "daemon/ostinar/engine_config.hpp"
#include "daemon/process/child.hpp"

namespace quavermix::daemon {

SpawnOptions engine_spawn_options(const EngineConfig& config);

}  // namespace quavermix::daemon
