/*
 * Turns the command line into a DaemonConfig and copies its engine settings into an EngineConfig.
 * parse_options first sets the engine, resource and app folders from the program's folder, then
 * applies each argument in order, so a later repeat of an option wins. An option given last with
 * no value gets an empty string. own_program_dir supplies the program folder from /proc/self/exe.
 */
#include "daemon/main/config.hpp"

#include <system_error>

namespace quavermix::daemon {

std::filesystem::path DaemonConfig::engine_data_folder() const {
  return engine_data_dir ? *engine_data_dir : cache_dir / "ostinar-data";
}

std::uint16_t parse_ws_port(const std::string& text) {
  constexpr std::uint16_t fallback = 47832;
  // A single leading '+' is skipped, and "" or "+" alone gives the fallback. The value is checked
  // after each digit, so a long string never overflows: "65535" gives 65535 and "65536" gives
  // 47832.
  std::size_t i = (!text.empty() && text[0] == '+') ? 1 : 0;
  if (i == text.size()) return fallback;
  std::uint32_t v = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return fallback;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
    if (v > 65535) return fallback;
  }
  return static_cast<std::uint16_t>(v);
}

ParsedOptions parse_options(const std::vector<std::string>& args, const std::filesystem::path& program_dir) {
  ParsedOptions out;
  DaemonConfig& c = out.config;
  // Joined without normalisation: the ".." stays in the text.
  c.engine_dir = program_dir / ".." / "ostinar";
  c.res_dir = program_dir / ".." / "res";
  // The parent of the program folder, e.g. /opt/app/bin gives /opt/app.
  c.app_dir = program_dir.empty() ? std::filesystem::path() : program_dir.parent_path();

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next_arg_or_empty = [&]() -> std::string {
      if (i + 1 < args.size()) return args[++i];
      return {};
    };
    if (a == "--cache-dir") {
      c.cache_dir = next_arg_or_empty();
    } else if (a == "--ostinar-dir") {
      c.engine_dir = next_arg_or_empty();
    } else if (a == "--ostinar-data-dir") {
      c.engine_data_dir = next_arg_or_empty();
    } else if (a == "--res-dir") {
      c.res_dir = next_arg_or_empty();
    } else if (a == "--name") {
      c.device_name = next_arg_or_empty();
    } else if (a == "--device") {
      c.device = next_arg_or_empty();
    } else if (a == "--ws-port") {
      c.ws_port = parse_ws_port(next_arg_or_empty());
    } else if (a == "--no-spawn") {
      c.no_spawn = true;
    } else if (a == "--game-ignore") {
      // "a,,b" yields "a", "", "b"; an empty or missing value yields one empty entry; a later
      // --game-ignore replaces the earlier list.
      std::string list = next_arg_or_empty();
      c.game_ignore.clear();
      std::size_t start = 0;
      for (;;) {
        std::size_t comma = list.find(',', start);
        c.game_ignore.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (a == "--bitrate") {
      // The value is consumed and dropped so it is not reported as an unknown argument.
      next_arg_or_empty();
    } else {
      out.unknown.push_back(a);
    }
  }
  return out;
}

std::filesystem::path own_program_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path();
}

EngineConfig engine_config_from(const DaemonConfig& config, const SystemPaths& paths,
                                const std::filesystem::path& data_dir, const std::string& sink_device,
                                std::uint8_t initial_volume) {
  EngineConfig c;
  c.engine_dir = config.engine_dir;
  c.cache_dir = config.cache_dir;
  c.device_name = config.device_name;
  c.sink_device = sink_device;
  c.data_dir = data_dir;
  c.ws_port = config.ws_port;
  c.spawn = !config.no_spawn;
  c.initial_volume = initial_volume;
  c.paths = paths;
  return c;
}

}  // namespace quavermix::daemon
