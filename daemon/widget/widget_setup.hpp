// Deciding at start-up whether the HOME widget runs: the launcher's OSD must be there, the
// widget registered in it with our canvas and command file, and listed in the launcher layout.
// Then the canvas folder and its two files are made safe to use, the command poller is started
// and the skins, fonts and background are loaded. Any failure leaves the widget off for the
// run, with one log line.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "common/channel.hpp"
#include "common/result.hpp"
#include "daemon/base/system_paths.hpp"
#include "daemon/widget/home_widget.hpp"

namespace quavermix::daemon {

inline constexpr std::string_view kWidgetFolder = "app_quavermix";

using WidgetWordSender = Sender<std::string>;
using WidgetWordReceiver = Receiver<std::string>;

// Where the widget's files are, all derived from the fixed paths.
struct WidgetFiles {
  std::filesystem::path registration;  // .../widgets/app_quavermix/config.json
  std::filesystem::path skin_dir;      // the stock music widget's skins
  std::filesystem::path command_file;  // <canvas dir>/widget_cmd
  std::filesystem::path canvas_file;   // <canvas dir>/vfb_osd
};
WidgetFiles widget_files(const SystemPaths& paths);

// True when the OSD widget folder is a directory (links followed).
bool osd_widgets_dir_exists(const std::filesystem::path& dir);

// The first failing installation check, as its reason text.
Status check_widget_installed(const SystemPaths& paths);

// The 20 skin icons that decode, by name ("btn-play-n").
std::map<std::string, WidgetImage, std::less<>> load_skins(const std::filesystem::path& skin_dir);

// Nothing when the widget is off. Starts the command poller with `words` on success.
std::optional<HomeWidget> setup_widget(const SystemPaths& paths, const std::filesystem::path& res_dir,
                                       WidgetWordSender words);

}  // namespace quavermix::daemon
