// The App as the frame loop runs it: the real clock, the daemon's socket, the fonts and the
// drawing, behind the loop's FrameApp interface.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "ui/platform/frame_app.hpp"
#include "ui/app/status_info.hpp"

namespace quavermix::ui {

struct AppFramePaths {
  StatusPaths status;         // /sys/class/power_supply, /proc/net/wireless
  std::string daemon_socket;  // /tmp/quavermix.sock
};

// Builds the App from what start-up loaded. Should the fonts not make a set (start-up has
// already refused main fonts that cannot draw), the placeholder runs instead and the reason
// goes to `warnings` as "fonts: {}".
std::unique_ptr<FrameApp> make_app_frame(AppStartup startup, const AppFramePaths& paths, std::ostream& warnings);

}  // namespace quavermix::ui
