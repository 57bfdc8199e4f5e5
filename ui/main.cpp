// quavermix-ui: the full-screen player. Wires the fixed device paths, the environment and the
// real system into ui_main.
#include <cstdlib>
#include <iostream>

#include "ui/app/placeholder_app.hpp"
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
  UiPaths paths{{"/dev/dri/card0", "/dev/fb0"}, "/dev/input", "/proc/self/exe", "cache/search_history.txt"};
  UiEnvironment environment{env("QUAVERMIX_RES"), env("QUAVERMIX_LANG"), env("QUAVERMIX_SHOT_DIR")};
  SystemKernel kernel;
  SteadyClock clock;
  Console console{&std::cout, &std::cerr};
  return ui_main(paths, environment, {kernel, clock, console, quit_flag(), make_placeholder_app});
}
