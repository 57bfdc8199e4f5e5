// What reaches the event loop on its command channel.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "ipc/messages.hpp"

namespace quavermix::daemon {

struct DaemonMsg {
  struct Command {
    ipc::Command command;
  };
  struct ClientConnected {};
  struct ClientDisconnected {};
  struct CoverReady {
    std::string uri;
    std::string path;
  };
  struct TrackDetails {
    std::string uri;
    std::string artists;
    std::uint32_t duration_ms = 0;
  };
  // One message kind per alternative. CoverReady and TrackDetails carry the track URI so the loop
  // can drop answers for a track that is no longer current.
  std::variant<Command, ClientConnected, ClientDisconnected, CoverReady, TrackDetails> value;
};

}  // namespace quavermix::daemon
