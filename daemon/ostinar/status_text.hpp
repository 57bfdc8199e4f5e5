// The supervisor's status texts for the user: each failure is told once in a row, and the
// last text is never forgotten, so a failure that keeps coming back does not repeat itself.
#pragma once

#include <cstdint>
#include <string>

#include "daemon/ostinar/engine_event.hpp"

namespace quavermix::daemon {

// A `text` other than `last` is logged (warn), sent as EngineEvent::Status of `run` and kept
// as `last`; the same text again is dropped.
void set_status_text(std::string& last, const EngineEventSender& events, std::uint64_t run, const std::string& text);

}  // namespace quavermix::daemon
