#include "daemon/widget/widget_setup.hpp"

#include <boost/json/value.hpp>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <thread>

#include "common/files.hpp"
#include "common/unique_fd.hpp"
#include "daemon/base/log.hpp"
#include "daemon/base/own_mode.hpp"
#include "daemon/widget/command_poller.hpp"
#include "daemon/widget/layout_edit.hpp"
#include "daemon/widget/png_decode.hpp"
#include "daemon/widget/widget_font.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// In loading order; each has a normal ("-n") and a focused ("-f") icon.
constexpr std::array<std::string_view, 10> kSkinBases = {
    "btn-sequence", "btn-cycle", "btn-single-cycle", "btn-random",       "btn-prev",
    "btn-play",     "btn-pause", "ic-next",          "btn-add-favorite", "btn-added-favorite"};

bool is_regular_no_follow(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The canvas folder and its files are ours and only we write them: whoever else could swap the
// frame or the command file could press the widget's buttons or end the launcher. The OSD host
// runs as root (or as this user) and needs no more than reading the frame and writing the words.
constexpr mode_t kCanvasDirMode = 0755;
constexpr mode_t kCanvasFileMode = 0644;

// Opens `path` with `flags`, never through a link, as a regular file of ours with exactly
// kCanvasFileMode, made anew when absent. A file that others could write or still hold open for
// writing (another user's, wider than that mode, or linked elsewhere too), left from a time the
// folder was open to others, is replaced by a new one: the folder is ours now, so nobody else can
// put one back meanwhile.
Result<UniqueFd> open_own_file(const fs::path& path, int flags) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      (st.st_uid != ::geteuid() || (st.st_mode & 07777 & ~kCanvasFileMode) != 0 || st.st_nlink > 1))
    ::unlink(path.c_str());
  UniqueFd fd(::open(path.c_str(), flags | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, kCanvasFileMode));
  if (!fd) return Error{errno_text(errno)};
  // Checked on the descriptor itself: the name may have changed since the look above.
  if (::fstat(fd.get(), &st) != 0) return Error{errno_text(errno)};
  if (!S_ISREG(st.st_mode)) return Error{"not a regular file"};
  if (st.st_nlink > 1) return Error{"linked elsewhere too"};
  if (Status mode = ensure_own_mode(fd.get(), kCanvasFileMode); !mode) return Error{mode.error()};
  return fd;
}

// A link, FIFO or other odd entry at the command file's name is replaced by an empty file; words
// already in a file only we could write are kept for the poller.
Status prepare_command_file(const fs::path& path) {
  const std::string shown = path.string();
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) ::unlink(path.c_str());
  auto fd = open_own_file(path, O_WRONLY);
  if (!is_regular_no_follow(path)) return Error{fmt::format("{} is not a regular file", shown)};
  if (!fd) return Error{fmt::format("cannot open {}: {}", shown, fd.error())};
  return ok_status();
}

Result<UniqueFd> open_canvas(const fs::path& path) {
  const std::string shown = path.string();
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return Error{fmt::format("{} is not a regular file", shown)};
  auto fd = open_own_file(path, O_RDWR);
  if (!fd) return Error{fmt::format("cannot open {}: {}", shown, fd.error())};
  if (::fstat(fd->get(), &st) == 0 && st.st_size < static_cast<off_t>(kCanvasBytes))
    (void)::ftruncate(fd->get(), static_cast<off_t>(kCanvasBytes));
  return fd;
}

}  // namespace

WidgetFiles widget_files(const SystemPaths& paths) {
  return WidgetFiles{paths.osd_widgets / kWidgetFolder / "config.json", paths.osd_widgets / "app_music" / "skin",
                     paths.widget_canvas_dir / "widget_cmd", paths.widget_canvas_dir / "vfb_osd"};
}

bool osd_widgets_dir_exists(const fs::path& dir) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status check_widget_installed(const SystemPaths& paths) {
  if (!osd_widgets_dir_exists(paths.osd_widgets))
    return Error{fmt::format("no TrimUI OSD ({} missing)", paths.osd_widgets.string())};
  const WidgetFiles files = widget_files(paths);
  const std::string reg = files.registration.string();
  auto text = read_file(files.registration);
  if (text && !ipc::is_valid_utf8(*text)) text = Error{"stream did not contain valid UTF-8"};
  if (!text) return Error{fmt::format("widget not installed ({}: {})", reg, text.error())};
  auto doc = parse_launcher_json(*text);
  if (!doc) return Error{fmt::format("{} is not valid JSON: {}", reg, doc.error())};

  const std::string dir = paths.widget_canvas_dir.string();
  for (auto [key, name] : {std::pair{"cmd", "widget_cmd"}, std::pair{"canvasv", "vfb_osd"}}) {
    const std::string expected = dir + "/" + name;
    const json::value* v = doc->is_object() ? doc->as_object().if_contains(key) : nullptr;
    if (!v || !v->is_string() || v->get_string() != expected)
      return Error{fmt::format("{} \"{}\" is not {}", reg, key, expected)};
  }

  const std::string layout_path = paths.osd_layout.string();
  auto layout = read_layout_checked(paths.osd_layout);
  if (!layout) return Error{layout.error()};
  auto layout_doc = parse_launcher_json(*layout);
  if (!layout_doc) return Error{fmt::format("{} is not valid JSON: {}", layout_path, layout_doc.error())};
  auto packages = widget_packages(*layout_doc);
  if (!packages) return Error{fmt::format("{} has no widget list", layout_path)};
  if (std::find(packages->begin(), packages->end(), kOurWidgetPackage) == packages->end())
    return Error{fmt::format("{} does not list {}", layout_path, kOurWidgetPackage)};
  return ok_status();
}

std::map<std::string, WidgetImage, std::less<>> load_skins(const fs::path& skin_dir) {
  std::map<std::string, WidgetImage, std::less<>> skins;
  for (std::string_view base : kSkinBases) {
    for (char variant : {'n', 'f'}) {
      std::string name = fmt::format("{}-{}", base, variant);
      if (auto img = decode_png_rgba(skin_dir / fmt::format("{}.png", name))) skins.emplace(std::move(name), std::move(*img));
    }
  }
  return skins;
}

std::optional<HomeWidget> setup_widget(const SystemPaths& paths, const fs::path& res_dir, WidgetWordSender words) {
  if (Status installed = check_widget_installed(paths); !installed) {
    log::widget().info("widget: off, running without the HOME widget ({})", installed.error());
    return std::nullopt;
  }
  const fs::path& dir = paths.widget_canvas_dir;
  if (Status dir_ok = ensure_own_dir(dir, kCanvasDirMode); !dir_ok) {
    log::widget().warn("widget: off, cannot create {}: {}", dir.string(), dir_ok.error());
    return std::nullopt;
  }

  const WidgetFiles files = widget_files(paths);
  if (Status cmd = prepare_command_file(files.command_file); !cmd) {
    log::widget().warn("widget: off, {}", cmd.error());
    return std::nullopt;
  }
  auto canvas_fd = open_canvas(files.canvas_file);
  if (!canvas_fd) {
    log::widget().warn("widget: off, {}", canvas_fd.error());
    return std::nullopt;
  }

  std::thread(poll_widget_commands, std::move(words), files.command_file, PollTiming{}).detach();

  HomeWidget w;
  w.skins = load_skins(files.skin_dir);
  log::widget().info("widget: canvas {} ready, {} skin icons", files.canvas_file.string(), w.skins.size());
  w.text.font_regular = load_font(res_dir, "BeVietnamPro-Regular.ttf");
  w.text.font_bold = load_font(res_dir, "BeVietnamPro-Bold.ttf");
  w.background = decode_png_rgba(files.skin_dir / "block4x2.png");
  w.canvas_fd = std::move(*canvas_fd);
  return w;
}

}  // namespace quavermix::daemon
