/*
 * Runs the UI from start to exit: sets signal handling, prints the banner, finds the resource
 * folder and loads fonts (either failure returns 1), then opens display and input without failing,
 * builds the App through the factory, sets up screenshots when a folder is given, and runs the
 * frame loop until quit. Afterwards it tears down screenshots, App, inputs and finally the
 * display.
 */
#include "ui/platform/ui_main.hpp"

#include <fmt/format.h>

#include <system_error>

#include "ui/platform/device/input.hpp"
#include "ui/platform/frame_loop.hpp"
#include "ui/platform/quit_signal.hpp"
#include "ui/platform/resources.hpp"
#include "ui/shot/screenshots.hpp"
#include "ui/text/font_files.hpp"

namespace quavermix::ui {
namespace {

// Any error reading the link yields nullopt, and the executable-based candidates are then left
// out.
std::optional<std::filesystem::path> own_executable(const std::filesystem::path& self_exe) {
  std::error_code ec;
  auto target = std::filesystem::read_symlink(self_exe, ec);
  if (ec) return std::nullopt;
  return target;
}

}  // namespace

int ui_main(const UiPaths& paths, const UiEnvironment& env, const UiPeers& peers) {
  const Console& console = peers.console;
  // Set before anything is written, so a closed pipe makes writes fail rather than end the
  // process.
  ignore_sigpipe();
  console.line(kBanner);
  install_quit_signals();

  auto res = find_resource_folder(resource_candidates(env.res, own_executable(paths.self_exe)));
  if (!res) {
    console.warn("cannot find the res/fonts folder (set QUAVERMIX_RES)");
    return 1;
  }
  auto fonts = load_fonts(*res / "fonts", *console.err);
  if (!fonts) {
    console.warn(fmt::format("fonts: {}", fonts.error()));
    return 1;
  }

  // Neither call ends start-up; the tests show a missing display falling back to headless and
  // missing input nodes disabling input.
  auto opened = open_display(peers.kernel, paths.display, console);
  auto inputs = open_input_devices(peers.kernel, paths.input_dir, console);

  // An unset language compares unequal to "en", so it selects non-English.
  AppStartup startup{std::move(*fonts), opened.format, env.lang == "en", paths.search_history, peers.clock.now()};
  auto app = peers.make_app(std::move(startup));

  std::optional<Screenshots> shots;
  if (env.shot_dir) shots = Screenshots::setup(*env.shot_dir, peers.clock.now());

  FrameLoop loop({peers.kernel, opened.display, opened.surface, opened.format, inputs, *app, shots, peers.quit,
                  peers.clock, console});
  loop.run();

  console.line("UI exit");
  // Resets screenshots, App and inputs before closing the display, so the display is put back
  // last.
  shots.reset();
  app.reset();  // threads the App started are detached and not waited for
  inputs.clear();
  opened.display.close();
  return 0;
}

}  // namespace quavermix::ui
