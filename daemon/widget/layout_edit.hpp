// The one-shot modes `--osd-install` / `--osd-uninstall`: put the Quavermix widget in place of
// the stock music widget in the launcher's layout file, or put the stock one back. The edit is
// a text replacement of the package string, checked on the parsed JSON before and after the
// file is replaced, so every other byte of the firmware's file stays as it was.
#pragma once

#include <boost/json/fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.hpp"

namespace quavermix::daemon {

inline constexpr std::string_view kStockWidgetPackage = "com.trimui.osd.app.musicplayer";
inline constexpr std::string_view kOurWidgetPackage = "com.quavermix.osd.app.player";
inline constexpr std::size_t kMaxLayoutBytes = 262144;

enum class LayoutEditMode { Install, Uninstall };

struct OsdEditOutcome {
  enum class Kind { Changed, AlreadyDone, Skipped };
  Kind kind = Kind::Skipped;
  std::string reason;  // why, for Skipped

  static OsdEditOutcome skipped(std::string why) { return {Kind::Skipped, std::move(why)}; }
  bool operator==(const OsdEditOutcome&) const = default;
};

// "Changed", "AlreadyDone" or Skipped("reason as a quoted literal").
std::string printed(const OsdEditOutcome& outcome);

// Edits the layout file and returns the one result line (without "\n") for standard output.
std::string osd_layout_edit(LayoutEditMode mode, const std::filesystem::path& layout);

OsdEditOutcome edit_osd_layout(const std::filesystem::path& path, std::string_view from, std::string_view to,
                               bool backup);

// Every JSON file of the launcher (the widget's registration, the layout) is parsed this one
// way, so a layout the edit accepts also passes the widget's start-up check.
Result<boost::json::value> parse_launcher_json(std::string_view text);

// The layout file's text: a regular file of at most 256 KiB holding UTF-8.
Result<std::string> read_layout_checked(const std::filesystem::path& path);

// The `package` strings of the `widgetlist` array, in order; nothing without such an array.
std::optional<std::vector<std::string>> widget_packages(const boost::json::value& layout);

// What the package swap makes of a layout text.
struct NothingToDo {};
using SwapResult = std::variant<std::string, NothingToDo, Error>;  // new text, nothing, or why not
SwapResult swap_widget_package(std::string_view text, std::string_view from, std::string_view to);

}  // namespace quavermix::daemon
