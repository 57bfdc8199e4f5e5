/*
 * Replaces the sound server's "out" ALSA sink while streams keep playing, doing every step as a
 * pactl run on the server socket. switch_output parks all sink inputs on a temporary null sink
 * "hold", unloads every ALSA sink, loads "out" on the new device (or on the old one when that
 * fails), makes "out" the default, moves the inputs back and unloads the null sink. The helper
 * steps read "pactl list short" answers through rows and ignore failures of single pactl runs.
 * Only the load on the new device decides the returned status.
 */
#include "daemon/ostinar/output_switch.hpp"

#include <string_view>
#include <vector>

#include "daemon/base/log.hpp"
#include "daemon/ostinar/pactl.hpp"
#include "daemon/ostinar/pulse_script.hpp"

namespace quavermix::daemon {

namespace {

// The first two white-space separated words of each line of a "pactl list short" answer.
struct Row {
  std::string first, second;
};

// Splits on '\n' only, so a trailing newline adds no row, and a blank or whitespace-only line
// gives an empty first word and is dropped. Example: "12\tmodule-alsa-sink\tdevice=hw:0" gives
// first "12" and second "module-alsa-sink".
std::vector<Row> rows(const std::string& text) {
  std::vector<Row> out;
  std::string_view rest(text);
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (!rest.empty()) {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    Row row;
    std::string* target[2] = {&row.first, &row.second};
    std::size_t i = 0;
    for (auto* t : target) {
      while (i < line.size() && space(line[i])) ++i;
      std::size_t start = i;
      while (i < line.size() && !space(line[i])) ++i;
      *t = std::string(line.substr(start, i - start));
    }
    if (!row.first.empty()) out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

Status load_out_sink(const std::filesystem::path& socket, const std::string& device) {
  auto args = alsa_sink_args(device);
  if (!args) return Error{args.error()};
  auto r = run_pactl(socket, {"load-module", "module-alsa-sink", "sink_name=out", (*args)[0], (*args)[1]});
  if (!r) return Error{r.error()};
  return ok_status();
}

void move_sink_inputs(const std::filesystem::path& socket, const std::string& sink) {
  auto listed = run_pactl(socket, {"list", "short", "sink-inputs"});
  if (!listed) return;
  // The first word of each row is the sink input index; a move that fails is skipped so the
  // remaining inputs still move.
  for (const Row& row : rows(*listed)) (void)run_pactl(socket, {"move-sink-input", row.first, sink});
}

void unload_modules_named(const std::filesystem::path& socket, const std::string& module) {
  auto listed = run_pactl(socket, {"list", "short", "modules"});
  if (!listed) return;
  for (const Row& row : rows(*listed))
    if (row.second == module) (void)run_pactl(socket, {"unload-module", row.first});
}

Status switch_output(const std::filesystem::path& socket, const std::string& from_device,
                     const std::string& to_device) {
  // Refused before anything moves: the server stays exactly as it is.
  if (auto args = alsa_sink_args(to_device); !args) return Error{args.error()};

  (void)run_pactl(socket, {"load-module", "module-null-sink", "sink_name=hold"});
  move_sink_inputs(socket, "hold");
  // Matches the name column of every loaded module, so any ALSA sink module is unloaded, not only
  // "out".
  unload_modules_named(socket, "module-alsa-sink");
  Status loaded = load_out_sink(socket, to_device);
  // The return value of this fallback load is ignored; the error from the new device is what the
  // caller gets.
  if (!loaded) (void)load_out_sink(socket, from_device);
  (void)run_pactl(socket, {"set-default-sink", "out"});
  move_sink_inputs(socket, "out");
  unload_modules_named(socket, "module-null-sink");
  if (!loaded) return loaded;
  log::ostinar().info("audio output switched to {}", to_device);
  return ok_status();
}

}  // namespace quavermix::daemon
