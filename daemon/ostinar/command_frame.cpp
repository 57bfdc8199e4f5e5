/*
 * Builds engine command frames and queues them on a run's command channel. Each frame is a JSON
 * object with type and command plus the params' fields. Keys are sorted at every depth, and each
 * send is logged.
 */
#include "daemon/ostinar/command_frame.hpp"

#include <boost/json/serialize.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "daemon/base/log.hpp"

namespace quavermix::daemon {
namespace {

// Rebuilds the value with object keys in byte order, recursing into arrays and objects and
// returning scalars unchanged. Sorting pointers avoids copying values before the rebuild.
boost::json::value sorted(const boost::json::value& v) {
  if (v.is_array()) {
    boost::json::array out;
    out.reserve(v.get_array().size());
    for (const auto& e : v.get_array()) out.push_back(sorted(e));
    return out;
  }
  if (!v.is_object()) return v;
  std::vector<const boost::json::key_value_pair*> entries;
  for (const auto& kv : v.get_object()) entries.push_back(&kv);
  std::sort(entries.begin(), entries.end(),
            [](auto* a, auto* b) { return std::string_view(a->key()) < std::string_view(b->key()); });
  boost::json::object out;
  out.reserve(entries.size());
  for (auto* kv : entries) out.emplace(kv->key(), sorted(kv->value()));
  return out;
}

}  // namespace

boost::json::value engine_command_frame(std::string_view name, const boost::json::value& params) {
  boost::json::object frame;
  frame["type"] = "command";
  frame["command"] = name;
  // Params fields are copied after type and command, so a params key of the same name overwrites
  // them; non-object params add nothing.
  if (params.is_object()) {
    for (const auto& kv : params.get_object()) frame[kv.key()] = kv.value();
  }
  return sorted(frame);
}

bool send_engine_command(const CommandSender& commands, std::string_view name, const boost::json::value& params) {
  boost::json::value frame = engine_command_frame(name, params);
  auto& lg = log::ostinar();
  // The full frame is serialized only when debug logging is on; info logs the name alone.
  if (lg.should_log(spdlog::level::debug)) lg.debug("ostinar <- {}", boost::json::serialize(frame));
  lg.info("ostinar <- {}", name);
  // Returns the channel's send result; the EngineHandle overload below discards it.
  return commands.send(std::move(frame));
}

void send_engine_command(EngineHandle& engine, std::string_view name, const boost::json::value& params) {
  send_engine_command(engine.commands(), name, params);
}

}  // namespace quavermix::daemon
