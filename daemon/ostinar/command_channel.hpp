// The engine command channel of one run: command frames from the event loop to the WebSocket
// client task. Unbounded, so a send never waits; the client task is woken through the
// channel's notifier when a frame arrives or the last sender goes.
#pragma once

#include <boost/json/value.hpp>

#include "common/channel.hpp"

namespace quavermix::daemon {

using CommandSender = Sender<boost::json::value>;
using CommandReceiver = Receiver<boost::json::value>;

inline std::pair<CommandSender, CommandReceiver> make_command_channel() {
  return make_channel<boost::json::value>();
}

}  // namespace quavermix::daemon
