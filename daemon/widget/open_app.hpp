// Opening the full-screen app from the widget: hide the OSD, leave a launch script for the
// console's firmware and end the launcher, which then runs the script. Both hand-over files
// live in the shared /tmp, so each is written to a new private file and renamed over its
// name, never through whatever another user left there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "daemon/widget/home_widget.hpp"

namespace quavermix::daemon {

struct OpenAppContext {
  std::filesystem::path hide_osd_marker;  // /tmp/hide_osdd
  std::filesystem::path launch_script;    // /tmp/cmd_to_run.sh
  std::filesystem::path proc;             // /proc
  std::filesystem::path app_dir;          // holds launch.sh; empty when unknown
  std::string killall = "killall";        // looked up on PATH
  std::uint32_t client_count = 0;         // connected UIs
};

// `text` between single quotes for the shell, each ' written as '\''.
std::string shell_single_quoted(std::string_view text);

// "#!/bin/sh\ncd '<app_dir>' && ./launch.sh\n", the folder quoted for the shell.
std::string launch_script_text(const std::filesystem::path& app_dir);

// Replaces `path` whole with `bytes` through a new private temporary file beside it.
Status write_handover_file(const std::filesystem::path& path, std::string_view bytes);

// Mode 0755 on the file at `path` (a link there is not followed).
Status make_launch_script_executable(const std::filesystem::path& path);

// Whether a process named exactly "MainUI" is listed under `proc`.
bool mainui_running(const std::filesystem::path& proc);

void open_app(HomeWidget& widget, const OpenAppContext& context);

}  // namespace quavermix::daemon
