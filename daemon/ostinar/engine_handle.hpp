// The event loop's hold on one engine run: its number, its command queue, its stop cell and
// the pids of its children. start_engine_client starts the run's tasks and gives the handle.
#pragma once

#include <cstdint>
#include <memory>

#include "daemon/ostinar/child_pids.hpp"
#include "daemon/ostinar/command_channel.hpp"
#include "daemon/ostinar/engine_config.hpp"
#include "daemon/ostinar/engine_event.hpp"

namespace quavermix::daemon {

class Runtime;
class EngineLink;  // the run's tasks and channels, defined by the client

class EngineHandle {
 public:
  explicit EngineHandle(std::shared_ptr<EngineLink> link);
  EngineHandle(EngineHandle&&) noexcept;
  EngineHandle& operator=(EngineHandle&&) noexcept;
  ~EngineHandle();

  std::uint64_t run() const;
  std::shared_ptr<ChildPids> child_pids() const;
  const CommandSender& commands() const;
  // Sets the stop cell (when a task still listens), then waits a fixed 2 s. Blocks the
  // calling thread; does not wait for the tasks to end.
  void stop();

 private:
  std::shared_ptr<EngineLink> link_;
};

// Starts the client task (and, with spawn, the supervisor) for one run.
EngineHandle start_engine_client(Runtime& runtime, EngineConfig config, EngineEventSender events,
                                 std::uint64_t run);

}  // namespace quavermix::daemon
