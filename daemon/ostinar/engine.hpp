// The daemon's side of one engine run: the configuration it starts with, the events it sends
// the event loop, and the handle the loop keeps (command queue, stop cell, child pids).
// Each run carries a number so the loop can drop events of a run it has already stopped.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "daemon/base/waker.hpp"
#include "daemon/main/config.hpp"
#include "daemon/base/state_watch.hpp"
#include "daemon/base/system_paths.hpp"
#include "daemon/ostinar/engine_commands.hpp"

namespace quavermix::daemon {

class Runtime;

struct EngineConfig {
  std::filesystem::path engine_dir;
  std::filesystem::path cache_dir;
  std::string device_name;
  std::string sink_device;
  std::filesystem::path data_dir;
  std::uint16_t ws_port = 47832;
  bool spawn = true;
  std::uint8_t initial_volume = 60;
  SystemPaths paths;  // the sound server's socket and home, the Bluetooth files
};

EngineConfig engine_config_from(const DaemonConfig& config, const std::filesystem::path& data_dir,
                                const std::string& sink_device, std::uint8_t initial_volume);

struct EngineEvent {
  struct Connected {};
  struct Disconnected {};
  struct Event {
    boost::json::value value;
  };
  struct Status {
    std::string text;
  };
  std::variant<Connected, Disconnected, Event, Status> value;
  std::uint64_t run = 0;  // the engine run that sent it
};

using EngineEventSender = Sender<EngineEvent>;

// Shared by the supervisor (which replaces it) and game detection (which reads it).
class ChildPids {
 public:
  void set(std::vector<std::uint32_t> pids) {
    std::lock_guard lock(mu_);
    pids_ = std::move(pids);
  }
  std::vector<std::uint32_t> get() const {
    std::lock_guard lock(mu_);
    return pids_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::uint32_t> pids_;
};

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

  EngineLink& link() { return *link_; }

 private:
  std::shared_ptr<EngineLink> link_;
};

// Starts the client task (and, with spawn, the supervisor) for one run.
EngineHandle start_engine_client(Runtime& runtime, EngineConfig config, EngineEventSender events,
                                 std::uint64_t run);

// Builds {"command":name,"type":"command",...params} (keys in ascending order) and queues it.
// Parameters that are not an object add nothing. Never waits; a gone client drops it.
void send_engine_command(const CommandSender& commands, std::string_view name,
                         const boost::json::value& params = boost::json::object());
void send_engine_command(EngineHandle& engine, std::string_view name,
                         const boost::json::value& params = boost::json::object());

// The frame send_engine_command queues.
boost::json::value engine_command_frame(std::string_view name, const boost::json::value& params);

// UI command -> engine commands, decided from the current State.
void engine_commands_for(const CommandSender& commands, const ipc::Command& command, const ipc::State& state);
void engine_commands_for(EngineHandle& engine, const ipc::Command& command, const ipc::State& state);

struct CoverRequest {
  std::string uri;
  std::string url;
};

// Applies one engine event to the State; keeps the loop's logged-in flag.
std::optional<CoverRequest> handle_engine_event(StateWatch& state, bool& logged_in,
                                                const boost::json::value& event);

}  // namespace quavermix::daemon
