// Placeholder engine link: keeps the handle's shape so the daemon runs without an engine.
// Replaced by the WebSocket client, translation and event handling.
#include <chrono>
#include <thread>

#include "daemon/main/runtime.hpp"
#include "daemon/ostinar/engine.hpp"

namespace quavermix::daemon {

// Holds only the run number and a pid list that nothing in this file fills, so child_pids() reads
// an empty vector.
class EngineLink {
 public:
  std::uint64_t run = 0;
  std::shared_ptr<ChildPids> pids = std::make_shared<ChildPids>();
};

// Copies the daemon settings field by field. paths is never assigned, so it keeps SystemPaths'
// default-constructed values.
EngineConfig engine_config_from(const DaemonConfig& config, const std::filesystem::path& data_dir,
                                const std::string& sink_device, std::uint8_t initial_volume) {
  EngineConfig c;
  c.engine_dir = config.engine_dir;
  c.cache_dir = config.cache_dir;
  c.device_name = config.device_name;
  c.sink_device = sink_device;
  c.data_dir = data_dir;
  c.ws_port = config.ws_port;
  // spawn is the inverse of the no_spawn setting.
  c.spawn = !config.no_spawn;
  c.initial_volume = initial_volume;
  return c;
}

EngineHandle::EngineHandle(std::shared_ptr<EngineLink> link) : link_(std::move(link)) {}
EngineHandle::EngineHandle(EngineHandle&&) noexcept = default;
EngineHandle& EngineHandle::operator=(EngineHandle&&) noexcept = default;
EngineHandle::~EngineHandle() = default;
std::uint64_t EngineHandle::run() const { return link_->run; }
std::shared_ptr<ChildPids> EngineHandle::child_pids() const { return link_->pids; }
// Signals nothing; it only blocks the calling thread for 2 s.
void EngineHandle::stop() { std::this_thread::sleep_for(std::chrono::seconds(2)); }

// Starts no task and ignores the config and event sender. The handle carries only the run number,
// so run() still tells runs apart.
EngineHandle start_engine_client(Runtime&, EngineConfig, EngineEventSender, std::uint64_t run) {
  auto link = std::make_shared<EngineLink>();
  link->run = run;
  return EngineHandle(link);
}

// Commands are dropped, and engine events change no State and ask for no cover.
void send_engine_command(EngineHandle&, std::string_view, const boost::json::value&) {}
void engine_commands_for(EngineHandle&, const ipc::Command&, const ipc::State&) {}
std::optional<CoverRequest> handle_engine_event(StateWatch&, bool&, const boost::json::value&) {
  return std::nullopt;
}

}  // namespace quavermix::daemon
