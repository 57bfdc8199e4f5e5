// Bring-up of the daemon's own PulseAudio server: the Bluetooth stack when the console has it,
// the sink device (a connected headset wins over the configured card), "pulse.pa", the server
// itself and the wait for its socket. The supervisor owns the started server.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "daemon/base/system_paths.hpp"
#include "daemon/ostinar/bluetooth.hpp"
#include "daemon/ostinar/child_pids.hpp"
#include "daemon/ostinar/engine_config.hpp"
#include "daemon/process/child.hpp"
#include "common/result.hpp"

namespace quavermix::daemon {

struct SoundServerSetup {
  const EngineConfig& config;
  boost::asio::thread_pool& blocking;
  BluetoothTiming bluetooth{};
  // Given the server's pid as soon as it is spawned (emptied again should it be killed), so
  // game detection never takes the server holding the playback device for a game.
  ChildPids* pids = nullptr;
};

// `setup.config` and `slot` must outlive the bring-up.
// True when the server was started and its socket appeared. `slot` then holds the server;
// after a failure it holds nothing.
boost::asio::awaitable<bool> bring_up_sound_server(SoundServerSetup setup, std::optional<Child>& slot);

// The server's arguments after "pulseaudio".
std::vector<std::string> pulseaudio_args(const std::filesystem::path& script);

// The server's HOME: created (0700) when missing; refused unless it is a real directory of
// ours, since its files decide what the server loads. One of ours left open to others is made
// 0700 again.
Status ensure_private_home(const std::filesystem::path& home);

}  // namespace quavermix::daemon
