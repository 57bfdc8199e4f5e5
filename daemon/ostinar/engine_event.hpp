// What an engine run tells the event loop: its WebSocket link came up or went down, a frame
// the engine sent, or a status text of the supervisor. Each carries the run's number so the
// loop can drop events of a run it has already stopped.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <string>
#include <variant>

#include "common/channel.hpp"

namespace quavermix::daemon {

struct EngineEvent {
  struct Connected {};
  struct Disconnected {};
  struct Event {
    boost::json::value value;
  };
  struct Status {
    std::string text;
  };
  std::variant<Connected, Disconnected, Event, Status> value;
  std::uint64_t run = 0;  // the engine run that sent it
};

using EngineEventSender = Sender<EngineEvent>;

}  // namespace quavermix::daemon
