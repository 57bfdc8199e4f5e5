/*
 * Opens the full-screen app from the widget. open_app sends the widget the "disable" key and
 * writes the hide-OSD marker. Only when no UI is connected, MainUI runs and the app folder is
 * known does it write the launch script, make it executable and kill MainUI. Hand-over files go
 * through write_handover_file, and the killall child is waited for on a detached thread so the
 * event loop never blocks.
 */
#include "daemon/widget/open_app.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>
#include <thread>

#include "common/files.hpp"
#include "common/unique_fd.hpp"
#include "daemon/base/log.hpp"
#include "daemon/process/child.hpp"
#include "daemon/widget/widget_keys.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;

// Only the owner waits for its child, and the loop must never wait: a plain thread does.
void wait_child_thread(Child child) { (void)child.wait(); }

}  // namespace

// Example: it's becomes 'it'\''s'. The first quote closes, an escaped quote follows, and a new
// quote opens.
std::string shell_single_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

std::string launch_script_text(const fs::path& app_dir) {
  return fmt::format("#!/bin/sh\ncd {} && ./launch.sh\n", shell_single_quoted(app_dir.string()));
}

Status write_handover_file(const fs::path& path, std::string_view bytes) {
  // A fresh name each time: a file or link another user placed at a fixed name is never used.
  std::random_device rd;
  // Two random draws make one tag, printed as 16 hex digits after the pid, for example
  // quavermix.412.00000000000000ff.
  const std::uint64_t tag = std::uint64_t{rd()} << 32 | rd();
  return replace_file(path, sibling_path(path, fmt::format("quavermix.{}.{:016x}", ::getpid(), tag)), bytes);
}

Status make_launch_script_executable(const fs::path& path) {
  // O_NOFOLLOW makes a link at the name fail, and O_NONBLOCK keeps a FIFO there from blocking the
  // open. fstat on the same descriptor checks the very file that fchmod then changes.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return Error{errno_text(errno)};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Error{errno_text(errno)};
  if (!S_ISREG(st.st_mode)) return Error{"not a regular file"};
  while (::fchmod(fd.get(), 0755) != 0) {
    if (errno != EINTR) return Error{errno_text(errno)};
  }
  return ok_status();
}

bool mainui_running(const fs::path& proc) {
  std::error_code ec;
  fs::directory_iterator it(proc, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    auto comm = read_file(it->path() / "comm");
    // Non-process entries have no comm and are skipped, and comm ends in a newline, hence the
    // trim. A directory read error ends the scan with false.
    if (comm && ipc::trim_unicode_space(ipc::to_valid_utf8(*comm)) == "MainUI") return true;
  }
  return false;
}

void open_app(HomeWidget& widget, const OpenAppContext& ctx) {
  handle_widget_key(widget, "disable");
  (void)write_handover_file(ctx.hide_osd_marker, "");
  if (ctx.client_count > 0) return;  // the app is open already
  if (!mainui_running(ctx.proc)) {
    log::core().info("widget: MainUI is not running, not opening the app");
    return;
  }
  if (ctx.app_dir.empty()) {
    // Without the folder the script would start whatever launch.sh the firmware's folder has.
    log::core().warn("widget: app folder unknown, not opening the app");
    return;
  }
  // The script must be in place before MainUI is killed, since the launcher runs it once it ends.
  if (Status written = write_handover_file(ctx.launch_script, launch_script_text(ctx.app_dir)); !written) {
    log::core().warn("widget: cannot write {}: {}", ctx.launch_script.string(), written.error());
    return;
  }
  (void)make_launch_script_executable(ctx.launch_script);
  log::core().info("widget: opening the app");
  SpawnOptions killall(ctx.killall, {"-9", "MainUI"});
  killall.in = Stdio::null();
  auto child = Child::spawn(killall);
  if (!child) {
    log::core().warn("widget: cannot run killall: {}", child.error());
    return;
  }
  std::thread(wait_child_thread, std::move(*child)).detach();
}

}  // namespace quavermix::daemon
