/*
 * One end of a Unix stream socket pair and the receiving ends of two channels go into the
 * Connection. The other socket end and both senders are returned to the caller.
 */
#include "ui/testing/loopback_connection.hpp"

#include <sys/socket.h>

#include <cerrno>

#include "common/files.hpp"

namespace quavermix::ui {

Result<LoopbackConnection> make_loopback_connection() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return Error{std::string("socketpair: ") + errno_text(errno)};
  auto [states_tx, states_rx] = make_channel<ipc::State>();
  auto [replies_tx, replies_rx] = make_channel<ipc::BrowseReply>();
  return LoopbackConnection{Connection{UniqueFd(fds[0]), std::move(states_rx), std::move(replies_rx)},
                            std::move(states_tx), std::move(replies_tx), UniqueFd(fds[1])};
}

}  // namespace quavermix::ui
