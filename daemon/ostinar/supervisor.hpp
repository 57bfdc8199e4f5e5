// The engine supervisor of one run: keeps the sound server and the engine program running
// until the stop cell is set. Started by start_engine_client when the run may spawn; its
// status texts reach the loop as EngineEvent::Status carrying the run's number.
#pragma once

#include <cstdint>
#include <memory>

#include "daemon/ostinar/engine.hpp"
#include "daemon/ostinar/stop_cell.hpp"

namespace quavermix::daemon {

class Runtime;

// Starts the supervisor task on the runtime and returns at once.
void start_supervisor(Runtime& runtime, EngineConfig config, EngineEventSender events, StopReceiver stop,
                      std::shared_ptr<ChildPids> child_pids, std::uint64_t run);

}  // namespace quavermix::daemon
