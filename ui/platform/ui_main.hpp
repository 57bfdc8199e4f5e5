// The entry of quavermix-ui: start-up in the fixed order (signals, banner, resource folder,
// fonts, display, input, App, screenshots), the frame loop, and the orderly exit that puts the
// display back. main() only fills in the real paths, environment and peers.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "ui/platform/console.hpp"
#include "ui/platform/device/kernel.hpp"
#include "ui/platform/display.hpp"
#include "ui/platform/frame_app.hpp"
#include "ui/platform/monotonic_clock.hpp"

namespace quavermix::ui {

struct UiPaths {
  DisplayPaths display;                  // /dev/dri/card0, /dev/fb0
  std::string input_dir;                 // /dev/input
  std::filesystem::path self_exe;        // /proc/self/exe
  std::filesystem::path search_history;  // cache/search_history.txt
  std::filesystem::path power_supply;    // /sys/class/power_supply (status bar)
  std::filesystem::path wireless;        // /proc/net/wireless (status bar)
  std::string daemon_socket;             // /tmp/quavermix.sock
};

// The raw values of the variables, absent when unset.
struct UiEnvironment {
  std::optional<std::string> res;
  std::optional<std::string> lang;
  std::optional<std::string> shot_dir;
};

struct UiPeers {
  Kernel& kernel;
  MonotonicClock& clock;
  const Console& console;
  const std::atomic<bool>& quit;
  FrameAppFactory make_app;
};

inline constexpr const char* kBanner = "Quavermix UI 0.1.0";

// Exit status: 0 after the frame loop, 1 without a resource folder or a main font.
int ui_main(const UiPaths& paths, const UiEnvironment& env, const UiPeers& peers);

}  // namespace quavermix::ui
