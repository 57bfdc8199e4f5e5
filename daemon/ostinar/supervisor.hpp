// The engine supervisor of one run: keeps the sound server and the engine program running
// until the stop cell is set. Started by start_engine_client when the run may spawn; its
// status texts reach the loop as EngineEvent::Status carrying the run's number.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include <cstdint>
#include <memory>

#include "daemon/ostinar/child_pids.hpp"
#include "daemon/ostinar/engine_config.hpp"
#include "daemon/ostinar/engine_event.hpp"
#include "daemon/ostinar/stop_cell.hpp"

namespace quavermix::daemon {

class Runtime;

// One run's supervisor: runs until the stop cell is set (or its sender is gone), then kills
// both children and empties `child_pids`. Tool runs and sleeps go to `blocking`.
boost::asio::awaitable<void> supervise_engine(EngineConfig config, EngineEventSender events, StopReceiver stop,
                                              std::shared_ptr<ChildPids> child_pids, std::uint64_t run,
                                              boost::asio::thread_pool& blocking);

// Starts the supervisor task on the runtime and returns at once.
void start_supervisor(Runtime& runtime, EngineConfig config, EngineEventSender events, StopReceiver stop,
                      std::shared_ptr<ChildPids> child_pids, std::uint64_t run);

}  // namespace quavermix::daemon
