// The daemon's options after parsing. Built once at start-up; the event loop keeps its own
// copy of the output device, which a UI command can change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "daemon/base/system_paths.hpp"
#include "daemon/ostinar/engine_config.hpp"

namespace quavermix::daemon {

struct DaemonConfig {
  std::filesystem::path cache_dir = "cache";
  std::filesystem::path engine_dir;
  std::filesystem::path res_dir;
  std::filesystem::path app_dir;  // holds launch.sh; empty when the program's path is unknown
  std::string device_name = "TrimUI Smart Pro S";
  std::vector<std::string> game_ignore;
  std::optional<std::filesystem::path> engine_data_dir;
  std::optional<std::string> device;
  std::uint16_t ws_port = 47832;
  bool no_spawn = false;

  // engine_data_dir when given, else cache_dir/"ostinar-data".
  std::filesystem::path engine_data_folder() const;
};

// Defaults from the program's own folder (empty when unknown), then the arguments after the
// program name applied left to right. Unknown arguments are returned for the caller to warn about.
struct ParsedOptions {
  DaemonConfig config;
  std::vector<std::string> unknown;
};
ParsedOptions parse_options(const std::vector<std::string>& args, const std::filesystem::path& program_dir);

// "+8080" -> 8080; anything else that is not 0-65535 in plain digits -> 47832.
std::uint16_t parse_ws_port(const std::string& text);

// The first engine run's configuration: the options' engine settings with the console paths,
// the engine's data folder, the chosen ALSA device and the saved volume.
EngineConfig engine_config_from(const DaemonConfig& config, const SystemPaths& paths,
                                const std::filesystem::path& data_dir, const std::string& sink_device,
                                std::uint8_t initial_volume);

// The folder of the running program (/proc/self/exe), empty when it cannot be read.
std::filesystem::path own_program_dir();

}  // namespace quavermix::daemon
