/*
 * Sends one encoded command line on the connection's socket, and drops the whole connection when
 * that write fails.
 */
#include "ui/app/connection.hpp"

#include "common/files.hpp"
#include "ipc/codec.hpp"

namespace quavermix::ui {

bool send_command(std::optional<Connection>& connection, const ipc::Command& command) {
  if (!connection) return true;
  if (send_all(connection->socket.get(), ipc::encode_line(command))) return true;
  connection.reset();
  return false;
}

}  // namespace quavermix::ui
