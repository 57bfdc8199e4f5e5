/*
 * Builds one engine run and the handle the loop keeps over it. start_engine_client makes the
 * command channel and stop cell and keeps their sending ends in a shared EngineLink. It hands the
 * receiving ends to the WebSocket client and, when spawning, to the supervisor, which also gets
 * the link's child pid list. The handle only reads the link; stop sets the cell and then sleeps.
 */
#include "daemon/ostinar/engine_handle.hpp"

#include <chrono>
#include <thread>

#include "daemon/base/runtime.hpp"
#include "daemon/ostinar/engine_link.hpp"
#include "daemon/ostinar/supervisor.hpp"
#include "daemon/ostinar/ws_client.hpp"

namespace quavermix::daemon {

EngineHandle::EngineHandle(std::shared_ptr<EngineLink> link) : link_(std::move(link)) {}
EngineHandle::EngineHandle(EngineHandle&&) noexcept = default;
EngineHandle& EngineHandle::operator=(EngineHandle&&) noexcept = default;
EngineHandle::~EngineHandle() = default;

std::uint64_t EngineHandle::run() const { return link_->run; }
std::shared_ptr<ChildPids> EngineHandle::child_pids() const { return link_->child_pids; }
const CommandSender& EngineHandle::commands() const { return link_->commands; }

void EngineHandle::stop() {
  link_->stop.set();
  std::this_thread::sleep_for(std::chrono::seconds(2));
}

EngineHandle start_engine_client(Runtime& runtime, EngineConfig config, EngineEventSender events,
                                 std::uint64_t run) {
  auto [commands, command_rx] = make_command_channel();
  auto [stop, stop_rx] = make_stop_cell();
  auto link = std::make_shared<EngineLink>();
  link->run = run;
  link->commands = std::move(commands);
  link->stop = std::move(stop);
  // Read before config is moved into the supervisor, because the client still needs the port
  // afterwards.
  const std::uint16_t port = config.ws_port;
  if (config.spawn) start_supervisor(runtime, std::move(config), events, stop_rx, link->child_pids, run);
  spawn_engine_ws_client(runtime.io().get_executor(),
                         WsClientArgs{port, std::move(command_rx), std::move(events), std::move(stop_rx), run});
  return EngineHandle(std::move(link));
}

}  // namespace quavermix::daemon
