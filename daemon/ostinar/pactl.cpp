#include "daemon/ostinar/pactl.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "daemon/process/tool_run.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {

namespace {

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

Result<std::string> run_pactl(const std::filesystem::path& pulse_socket, const std::vector<std::string>& args,
                              std::chrono::milliseconds limit) {
  SpawnOptions o{"pactl", args};
  o.env.emplace_back("PULSE_SERVER", "unix:" + pulse_socket.string());
  o.out = Stdio::pipe();
  o.err = Stdio::pipe();
  auto child = Child::spawn(o);
  if (!child) return Error{"pactl: " + child.error()};
  auto r = finish_tool(*child, limit);
  std::string joined = fmt::format("{}", fmt::join(args, " "));
  if (!r) return Error{fmt::format("pactl {}: {}", joined, r.error())};
  if (!r->status.success())
    return Error{fmt::format("pactl {}: {}", joined, trim(ipc::to_valid_utf8(r->err)))};
  return ipc::to_valid_utf8(r->out);
}

}  // namespace quavermix::daemon
