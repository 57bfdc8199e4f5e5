// One live link to quavermixd: the socket the UI thread writes commands to, and the two
// channels the reader thread fills with State snapshots and browse replies. Dropping it
// closes the socket (no shutdown) and both receivers; the reader then ends at its next
// message.
#pragma once

#include <optional>

#include "common/channel.hpp"
#include "common/result.hpp"
#include "common/unique_fd.hpp"
#include "ipc/messages.hpp"

namespace quavermix::ui {

struct Connection {
  UniqueFd socket;                      // written by the UI thread only
  Receiver<ipc::State> states;          // disconnected once the reader has ended
  Receiver<ipc::BrowseReply> replies;
};

// What one connect attempt sends back: the Connection or why it failed.
using ConnectOutcome = Result<Connection>;

// Sends one command line, never raising SIGPIPE. Without a connection the command is dropped silently. A write error
// drops the connection (the caller then drops its cached State too) and returns false; the
// command is lost.
bool send_command(std::optional<Connection>& connection, const ipc::Command& command);

}  // namespace quavermix::ui
