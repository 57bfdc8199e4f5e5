/*
 * Runs pactl as a child with PULSE_SERVER set to the given unix socket, capturing standard output
 * and standard error and waiting at most `limit` through finish_tool.
 */
#include "daemon/ostinar/pactl.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "daemon/base/ascii_text.hpp"
#include "daemon/process/tool_run.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {

Result<std::string> run_pactl(const std::filesystem::path& pulse_socket, const std::vector<std::string>& args,
                              std::chrono::milliseconds limit) {
  SpawnOptions o{"pactl", args};
  o.env.emplace_back("PULSE_SERVER", "unix:" + pulse_socket.string());
  o.out = Stdio::pipe();
  o.err = Stdio::pipe();
  auto child = Child::spawn(o);
  if (!child) return Error{"pactl: " + child.error()};
  auto r = finish_tool(*child, limit);
  // The joined arguments name the failed command in each error, for example "pactl list short
  // modules: ...".
  std::string joined = fmt::format("{}", fmt::join(args, " "));
  if (!r) return Error{fmt::format("pactl {}: {}", joined, r.error())};
  if (!r->status.success())
    return Error{fmt::format("pactl {}: {}", joined, trim_ascii_space(ipc::to_valid_utf8(r->err)))};
  return ipc::to_valid_utf8(r->out);
}

}  // namespace quavermix::daemon
