#include "ui/app/connection.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ipc/codec.hpp"

namespace quavermix::ui {

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{std::strerror(errno)};
    }
    if (n == 0) return Error{"write accepted no bytes"};
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

bool send_command(std::optional<Connection>& connection, const ipc::Command& command) {
  if (!connection) return true;
  if (write_all(connection->socket.get(), ipc::encode_line(command))) return true;
  connection.reset();
  return false;
}

}  // namespace quavermix::ui
