// The pieces of engine event handling: reading the engine's "item" objects as tracks and
// applying one part of an event to the locked State. handle_engine_event (engine.hpp) puts
// them together; wrong kinds of values leave the affected fields as they were.
#pragma once

#include <boost/json/value.hpp>

#include <optional>

#include "daemon/ostinar/engine.hpp"
#include "ipc/messages.hpp"

namespace quavermix::daemon {

std::optional<ipc::Track> parse_engine_track(const boost::json::value& item);

// Sets State.track from an item; a newly seen track with a cover image asks for it in `cover`.
void engine_item_to_track(std::optional<CoverRequest>& cover, ipc::State& state, const boost::json::value& item);

void parse_engine_status(ipc::State& state, const boost::json::value& status);
void parse_engine_position(ipc::State& state, const boost::json::value& position);
void parse_engine_options(ipc::State& state, const boost::json::value& options);

// A JSON number that is a non-negative integer, as the engine writes counts and times.
std::optional<std::uint64_t> json_unsigned(const boost::json::value* v);

}  // namespace quavermix::daemon
