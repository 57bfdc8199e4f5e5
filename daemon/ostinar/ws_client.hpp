// The WebSocket client task of one engine run: keeps a connection to the engine on 127.0.0.1
// open, turns its text frames into EngineEvent values, writes the queued command frames, and
// reconnects a second after every failure or close, until the stop cell is set.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>

#include "daemon/ostinar/command_channel.hpp"
#include "daemon/ostinar/engine_event.hpp"
#include "daemon/ostinar/stop_cell.hpp"

namespace quavermix::daemon {

struct WsClientArgs {
  std::uint16_t port = 0;
  CommandReceiver commands;
  EngineEventSender events;
  StopReceiver stop;
  std::uint64_t run = 0;
};

// Must run on a strand (or a one-thread executor): the stop cell closes a pending connection
// attempt by posting to it.
boost::asio::awaitable<void> engine_ws_client(WsClientArgs args);

// Spawns engine_ws_client on a new strand of `ex`.
void spawn_engine_ws_client(const boost::asio::any_io_executor& ex, WsClientArgs args);

}  // namespace quavermix::daemon
