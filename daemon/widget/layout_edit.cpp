/*
 * Carries out the launcher-layout package swap. The layout is read with size, type and UTF-8
 * checks, parsed with the shared JSON options, and its quoted package string is replaced as text.
 * swap_widget_package accepts the new text only if its parse equals the old parse with just the
 * matching widgetlist package values changed. edit_osd_layout then makes a backup on request,
 * writes the file, reads it back and checks it again, and puts the original text back when that
 * check fails. osd_layout_edit picks the direction and turns the outcome into one printable line.
 */
#include "daemon/widget/layout_edit.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "common/files.hpp"
#include "daemon/base/text_escape.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {
namespace {

namespace json = boost::json;

bool holds(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// Replaces every occurrence of `from` written as a whole JSON string, quotes included, so "a"
// matches but "ab" does not. Each search resumes after the last hit, so inserted text is never
// searched again. Example: {"package":"a"} with a → b gives {"package":"b"}. Matches outside
// widgetlist are replaced too; swap_widget_package refuses such a result.
std::string replace_quoted(std::string_view text, std::string_view from, std::string_view to) {
  const std::string needle = fmt::format("\"{}\"", from);
  const std::string with = fmt::format("\"{}\"", to);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (std::size_t hit; (hit = text.find(needle, at)) != std::string_view::npos; at = hit + needle.size()) {
    out += text.substr(at, hit - at);
    out += with;
  }
  out += text.substr(at);
  return out;
}

// Writes through a sibling temporary named with "quavermix.tmp"; `how` lets the backup decline to
// overwrite a file that already exists.
Status write_layout(const std::filesystem::path& path, std::string_view bytes,
                    Replace how = Replace::Always) {
  return replace_file(path, sibling_path(path, "quavermix.tmp"), bytes, how);
}

}  // namespace

std::string printed(const OsdEditOutcome& outcome) {
  switch (outcome.kind) {
    case OsdEditOutcome::Kind::Changed: return "Changed";
    case OsdEditOutcome::Kind::AlreadyDone: return "AlreadyDone";
    case OsdEditOutcome::Kind::Skipped: break;
  }
  return "Skipped(" + quoted_literal(outcome.reason) + ")";
}

Result<json::value> parse_launcher_json(std::string_view text) {
  json::parse_options opts;
  // Nesting deeper than 128 levels fails the parse, here and for every other launcher JSON file
  // read through this function.
  opts.max_depth = 128;
  boost::system::error_code ec;
  json::value v = json::parse(text, ec, {}, opts);
  if (ec) return Error{ec.message()};
  return v;
}

Result<std::string> read_layout_checked(const std::filesystem::path& path) {
  const std::string shown = path.string();
  struct stat st {};
  // Type and size are checked before any byte is read, so a special or oversized file is refused
  // unread: 262144 bytes passes, 262145 does not.
  if (::stat(path.c_str(), &st) != 0) return Error{fmt::format("{}: {}", shown, errno_text(errno))};
  if (!S_ISREG(st.st_mode)) return Error{fmt::format("{} is not a regular file", shown)};
  if (static_cast<std::uint64_t>(st.st_size) > kMaxLayoutBytes)
    return Error{fmt::format("{} is too big for an osdd layout", shown)};
  auto text = read_file(path);
  if (!text) return Error{fmt::format("{}: {}", shown, text.error())};
  if (!ipc::is_valid_utf8(*text)) return Error{fmt::format("{}: stream did not contain valid UTF-8", shown)};
  return text;
}

std::optional<std::vector<std::string>> widget_packages(const json::value& layout) {
  const json::object* obj = layout.if_object();
  if (!obj) return std::nullopt;
  auto it = obj->find("widgetlist");
  if (it == obj->end() || !it->value().is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const json::value& entry : it->value().get_array()) {
    const json::object* e = entry.if_object();
    if (!e) continue;
    auto p = e->find("package");
    if (p != e->end() && p->value().is_string()) out.emplace_back(p->value().get_string());
  }
  return out;
}

SwapResult swap_widget_package(std::string_view text, std::string_view from, std::string_view to) {
  auto before = parse_launcher_json(text);
  if (!before) return Error{fmt::format("not valid JSON: {}", before.error())};
  auto packages = widget_packages(*before);
  if (!packages) return Error{"no \"widgetlist\" array"};
  // Order matters here. `to` present with `from` absent means the swap is already in place. `from`
  // absent alone is an error, which also covers an empty or package-less widgetlist.
  if (holds(*packages, to) && !holds(*packages, from)) return NothingToDo{};
  if (!holds(*packages, from)) return Error{fmt::format("{} is not in the widget list", from)};

  std::string edited = replace_quoted(text, from, to);
  auto after = parse_launcher_json(edited);
  if (!after) return Error{fmt::format("edit broke the JSON: {}", after.error())};

  // The expected tree changes only string package members equal to `from`. Comparing it with the
  // reparsed edit catches any replacement that also hit another key or value.
  json::value expected = *before;
  for (json::value& entry : expected.as_object()["widgetlist"].as_array()) {
    json::object* e = entry.if_object();
    if (!e) continue;
    auto p = e->find("package");
    if (p != e->end() && p->value().is_string() && p->value().get_string() == from) p->value() = json::string(to);
  }
  if (*after != expected) return Error{"edit would change more than the widget package"};
  return edited;
}

OsdEditOutcome edit_osd_layout(const std::filesystem::path& path, std::string_view from, std::string_view to,
                               bool backup) {
  const std::string shown = path.string();
  auto text = read_layout_checked(path);
  if (!text) return OsdEditOutcome::skipped(text.error());

  SwapResult swap = swap_widget_package(*text, from, to);
  // Every failure becomes Skipped with the path in front, so the single output line names the
  // file.
  if (auto* e = std::get_if<Error>(&swap)) return OsdEditOutcome::skipped(fmt::format("{}: {}", shown, e->text));
  if (std::holds_alternative<NothingToDo>(swap)) return {OsdEditOutcome::Kind::AlreadyDone, {}};
  const std::string& edited = std::get<std::string>(swap);

  if (backup) {
    // The first original is the one worth keeping: an existing backup is never replaced.
    const auto backup_path = sibling_path(path, "quavermix.orig");
    if (auto done = write_layout(backup_path, *text, Replace::OnlyIfAbsent); !done)
      return OsdEditOutcome::skipped(fmt::format("cannot back up {}: {}", backup_path.string(), done.error()));
  }
  if (auto done = write_layout(path, edited); !done)
    return OsdEditOutcome::skipped(fmt::format("cannot write {}: {}", shown, done.error()));

  // Success is judged on what the file holds afterwards: read back, it must show `to` present and
  // `from` gone. Anything else, including a failed read, writes the original text back and reports
  // Skipped.
  auto reread = read_layout_checked(path);
  if (reread && std::holds_alternative<NothingToDo>(swap_widget_package(*reread, from, to)))
    return {OsdEditOutcome::Kind::Changed, {}};
  bool restored = static_cast<bool>(write_layout(path, *text));
  return OsdEditOutcome::skipped(fmt::format("{} did not verify after writing; original {}", shown,
                                             restored ? "restored" : "could NOT be restored (see .quavermix.orig)"));
}

// Install swaps stock to ours and keeps a backup; uninstall swaps back without one. Example
// output: "quavermixd --osd-install: AlreadyDone".
std::string osd_layout_edit(LayoutEditMode mode, const std::filesystem::path& layout) {
  const bool install = mode == LayoutEditMode::Install;
  auto outcome = install ? edit_osd_layout(layout, kStockWidgetPackage, kOurWidgetPackage, true)
                         : edit_osd_layout(layout, kOurWidgetPackage, kStockWidgetPackage, false);
  return fmt::format("quavermixd {}: {}", install ? "--osd-install" : "--osd-uninstall", printed(outcome));
}

}  // namespace quavermix::daemon
