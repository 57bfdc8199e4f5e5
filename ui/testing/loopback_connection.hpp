// A Connection over a socket pair with the far ends in the caller's hands, for tests of code
// that holds a Connection (the App): push States and replies through the senders, read the
// command lines from `peer`, drop the senders to end the connection.
#pragma once

#include "common/channel.hpp"
#include "common/result.hpp"
#include "common/unique_fd.hpp"
#include "ui/app/connection.hpp"

namespace quavermix::ui {

struct LoopbackConnection {
  Connection connection;
  Sender<ipc::State> states;
  Sender<ipc::BrowseReply> replies;
  UniqueFd peer;
};

Result<LoopbackConnection> make_loopback_connection();

}  // namespace quavermix::ui
