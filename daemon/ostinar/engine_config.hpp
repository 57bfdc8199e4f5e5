// What one engine run starts with: the engine's folders and name, the sound device its server
// plays to, its WebSocket port and first volume, and the console paths it works with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "daemon/base/system_paths.hpp"

namespace quavermix::daemon {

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

}  // namespace quavermix::daemon
