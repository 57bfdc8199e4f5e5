// Engine command frames: {"command":name,"type":"command",...params} with every object's keys
// in ascending byte order, as the engine's own writer orders them, queued for the run's client.
#pragma once

#include <boost/json/value.hpp>

#include <string_view>

#include "daemon/ostinar/command_channel.hpp"
#include "daemon/ostinar/engine_handle.hpp"

namespace quavermix::daemon {

// The frame send_engine_command queues. Parameters that are not an object add nothing.
boost::json::value engine_command_frame(std::string_view name, const boost::json::value& params);

// Builds the frame and queues it. Never waits; a gone client drops it (false).
bool send_engine_command(const CommandSender& commands, std::string_view name,
                         const boost::json::value& params = boost::json::object());
void send_engine_command(EngineHandle& engine, std::string_view name,
                         const boost::json::value& params = boost::json::object());

}  // namespace quavermix::daemon
