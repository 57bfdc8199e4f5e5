// quavermix-ui: the full-screen player. Wires the fixed device paths, the environment and the
// real system into ui_main.
#include <cstdlib>
#include <iostream>

#include "ui/app/app_frame.hpp"
#include "ui/platform/quit_signal.hpp"
#include "ui/platform/ui_main.hpp"

namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

}  // namespace

int main() {
  using namespace quavermix::ui;
  const UiPaths paths{{"/dev/dri/card0", "/dev/fb0"},   "/dev/input",
                      "/proc/self/exe",                "cache/search_history.txt",
                      "/sys/class/power_supply",       "/proc/net/wireless",
                      "/tmp/quavermix.sock"};
  const AppFramePaths app_paths{{paths.power_supply, paths.wireless}, paths.daemon_socket};
  UiEnvironment environment{env("QUAVERMIX_RES"), env("QUAVERMIX_LANG"), env("QUAVERMIX_SHOT_DIR")};
  SystemKernel kernel;
  SteadyClock clock;
  Console console{&std::cout, &std::cerr};
  const auto make_app = [&](AppStartup startup) { return make_app_frame(std::move(startup), app_paths, std::cerr); };
  return ui_main(paths, environment, {kernel, clock, console, quit_flag(), make_app});
}
