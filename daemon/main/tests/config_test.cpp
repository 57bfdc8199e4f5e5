/*
 * Tests command-line parsing into the daemon config, the port parser, and the engine config
 * derived from a parsed config.
 */
#include <gtest/gtest.h>

#include "daemon/main/config.hpp"

namespace quavermix::daemon {
namespace {

TEST(Options, Defaults) {
  auto p = parse_options({}, "/opt/app/bin");
  EXPECT_EQ(p.config.cache_dir, "cache");
  // Engine and resource folders sit beside the executable's folder with the .. left unresolved,
  // while app_dir is that folder's parent.
  EXPECT_EQ(p.config.engine_dir, "/opt/app/bin/../ostinar");
  EXPECT_EQ(p.config.res_dir, "/opt/app/bin/../res");
  EXPECT_EQ(p.config.app_dir, "/opt/app");
  EXPECT_EQ(p.config.device_name, "TrimUI Smart Pro S");
  EXPECT_EQ(p.config.ws_port, 47832);
  EXPECT_FALSE(p.config.no_spawn);
  EXPECT_FALSE(p.config.device);
  // The engine data folder is derived from cache_dir.
  EXPECT_EQ(p.config.engine_data_folder(), "cache/ostinar-data");

  // An empty executable folder yields relative engine and app paths.
  auto unknown_dir = parse_options({}, "");
  EXPECT_EQ(unknown_dir.config.engine_dir, "../ostinar");
  EXPECT_EQ(unknown_dir.config.app_dir, "");
}

TEST(Options, Table) {
  // --bitrate consumes its value. --game-ignore splits on commas and keeps empty items. An empty
  // value stays empty, a trailing --cache-dir with no value clears the cache dir, and unknown
  // flags are collected.
  auto p = parse_options({"--bitrate", "320", "--name", "X", "--game-ignore", "a,,b", "--no-spawn", "--osd-install",
                          "--device", "auto", "--ostinar-data-dir", "", "--cache-dir"},
                         "/p");
  EXPECT_EQ(p.config.device_name, "X");
  EXPECT_EQ(p.config.game_ignore, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(p.config.no_spawn);
  EXPECT_EQ(p.config.device, "auto");
  EXPECT_EQ(p.config.engine_data_dir, std::filesystem::path(""));
  EXPECT_EQ(p.config.cache_dir, "");
  EXPECT_EQ(p.unknown, (std::vector<std::string>{"--osd-install"}));

  // Repeated options: the last one wins, and --game-ignore replaces rather than appends.
  auto later = parse_options({"--game-ignore", "a", "--game-ignore", "b", "--name", "1", "--name", "2", "--bitrate"}, "");
  EXPECT_EQ(later.config.game_ignore, (std::vector<std::string>{"b"}));
  EXPECT_EQ(later.config.device_name, "2");
  EXPECT_TRUE(later.unknown.empty());
}

TEST(Options, Port) {
  struct Case {
    const char* text;
    std::uint16_t want;
  } cases[] = {{"+8080", 8080}, {"8080", 8080}, {"0", 0},      {"65535", 65535}, {"70000", 47832},
               {"-1", 47832},   {" 80", 47832}, {"", 47832},   {"+", 47832},     {"8o", 47832},
               {"99999999999999999999", 47832}};
  // Only digits with an optional leading plus in 0..65535 are accepted; anything else, including
  // overflowing text, gives 47832.
  for (const auto& c : cases) EXPECT_EQ(parse_ws_port(c.text), c.want) << c.text;
  EXPECT_EQ(parse_options({"--ws-port"}, "").config.ws_port, 47832);
}

TEST(Options, FirstEngineRun) {
  auto p = parse_options({"--no-spawn", "--ws-port", "9000", "--name", "N", "--cache-dir", "c"}, "/opt/app/bin");
  SystemPaths paths;
  paths.pulse_socket = "/elsewhere/pulse.sock";
  // Fields come from the parsed config, spawn is the inverse of --no-spawn, and sink device, data
  // dir, volume and system paths come from the arguments.
  EngineConfig e = engine_config_from(p.config, paths, "data", "hw:1,0", 42);
  EXPECT_EQ(e.engine_dir, "/opt/app/bin/../ostinar");
  EXPECT_EQ(e.cache_dir, "c");
  EXPECT_EQ(e.device_name, "N");
  EXPECT_EQ(e.sink_device, "hw:1,0");
  EXPECT_EQ(e.data_dir, "data");
  EXPECT_EQ(e.ws_port, 9000);
  EXPECT_FALSE(e.spawn);
  EXPECT_EQ(e.initial_volume, 42);
  EXPECT_EQ(e.paths.pulse_socket, "/elsewhere/pulse.sock");
  EXPECT_TRUE(engine_config_from(parse_options({}, "").config, paths, "d", "default", 60).spawn);
}

}  // namespace
}  // namespace quavermix::daemon
