/*
 * Opens the daemon connection and holds the bodies of its two threads. connect_daemon builds the
 * address, connects, checks the peer's user, then hands a duplicate of the socket to a detached
 * reader thread and keeps the original for commands. The reader cuts the stream into lines and
 * routes State snapshots and browse replies to separate channels until it stops. SocketConnector
 * runs each attempt on a detached thread and returns the receiver for its outcome.
 */
#include "ui/app/daemon_link.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "common/files.hpp"
#include "ipc/codec.hpp"
#include "ipc/line_buffer.hpp"

namespace quavermix::ui {
namespace {

Error sys_error(const std::string& what) { return Error{what + ": " + errno_text(errno)}; }

// A daemon socket could be bound by anyone who can write to its folder; only talk to one run
// by our own user or by root.
Status check_peer(int fd, uid_t own_uid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return sys_error("SO_PEERCRED");
  if (cred.uid != own_uid && cred.uid != 0)
    return Error{"daemon socket peer runs as uid " + std::to_string(cred.uid)};
  return ok_status();
}

}  // namespace

Result<DaemonSocketAddr> daemon_socket_addr(const std::string& path) {
  DaemonSocketAddr out;
  // sun_path must also hold the terminating NUL, hence >=, and an embedded NUL would cut the path
  // short.
  if (path.empty() || path.size() >= sizeof out.addr.sun_path || path.find('\0') != std::string::npos)
    return Error{"socket path does not fit: " + path};
  out.addr.sun_family = AF_UNIX;
  std::memcpy(out.addr.sun_path, path.c_str(), path.size() + 1);
  // The length counts the family field plus the path and its NUL; e.g. a 20-byte path gives the
  // offset of sun_path plus 21.
  out.len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return out;
}

ConnectOutcome connect_daemon(const std::string& socket_path, uid_t own_uid) {
  auto addr = daemon_socket_addr(socket_path);
  if (!addr) return Error{addr.error()};
  UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!sock) return sys_error("socket");
  if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&addr->addr), addr->len) != 0)
    return sys_error("connect " + socket_path);
  if (auto peer = check_peer(sock.get(), own_uid); !peer) return Error{peer.error()};
  // The reader gets its own descriptor, so it owns what it reads from while the Connection owns
  // the socket it writes to; F_DUPFD_CLOEXEC keeps close-on-exec on the copy.
  UniqueFd reader_fd(::fcntl(sock.get(), F_DUPFD_CLOEXEC, 0));
  if (!reader_fd) return sys_error("dup");
  auto [states_tx, states_rx] = make_channel<ipc::State>();
  auto [replies_tx, replies_rx] = make_channel<ipc::BrowseReply>();
  try {
    // Both senders move into the thread; if it cannot start they are destroyed here, and the
    // receivers go with the returned error.
    std::thread(ipc_reader_thread, std::move(reader_fd), std::move(states_tx), std::move(replies_tx)).detach();
  } catch (const std::system_error& e) {
    return Error{std::string("cannot start the reader thread: ") + e.what()};
  }
  return Connection{std::move(sock), std::move(states_rx), std::move(replies_rx)};
}

void ipc_connect_thread(std::string socket_path, uid_t own_uid, Sender<ConnectOutcome> out) {
  // When nobody listens any more the Connection is dropped here, which ends its reader.
  out.send(connect_daemon(socket_path, own_uid));
}

void ipc_reader_thread(UniqueFd fd, Sender<ipc::State> states, Sender<ipc::BrowseReply> replies) {
  ipc::LineBuffer buffer;
  // False ends the connection.
  auto handle = [&](std::string_view raw) {
    // A line that clean_line rejects ends the reader, while a line that does not decode as a
    // server message is skipped.
    auto line = ipc::clean_line(raw);
    if (!line) return false;
    auto msg = ipc::read_server_msg(*line);
    if (!msg) return true;
    // The send result decides whether reading goes on: it is false once that receiver is gone. Any
    // message that is not a State is taken to be a BrowseReply.
    if (auto* state = std::get_if<ipc::State>(&msg->value)) return states.send(std::move(*state));
    return replies.send(std::get<ipc::BrowseReply>(std::move(msg->value)));
  };
  for (;;) {
    // prepare gives writable room at the buffer's end, and commit then marks the n bytes just read
    // as filled.
    auto room = buffer.prepare();
    const ssize_t n = ::read(fd.get(), room.data(), room.size());
    if (n < 0) {
      // A read cut short by a signal is retried; any other error ends the thread, closing fd with
      // it.
      if (errno == EINTR) continue;
      return;
    }
    if (n == 0) {
      // A last line without a terminator is still handled at end of stream, and its result is
      // ignored since the thread ends anyway.
      if (auto rest = buffer.take_rest()) handle(*rest);
      return;
    }
    buffer.commit(static_cast<std::size_t>(n));
    while (auto line = buffer.next_line())
      if (!handle(*line)) return;
  }
}

// By default the peer check compares against the effective uid.
SocketConnector::SocketConnector(std::string socket_path) : SocketConnector(std::move(socket_path), ::geteuid()) {}

SocketConnector::SocketConnector(std::string socket_path, uid_t own_uid)
    : path_(std::move(socket_path)), own_uid_(own_uid) {}

Receiver<ConnectOutcome> SocketConnector::start_attempt() {
  auto [tx, rx] = make_channel<ConnectOutcome>();
  try {
    std::thread(ipc_connect_thread, path_, own_uid_, std::move(tx)).detach();
  } catch (const std::system_error&) {
    // The sender is gone with the thread that never ran: the attempt reads as failed.
  }
  // The std::move is needed because rx is a structured binding, which a return statement does not
  // move implicitly.
  return std::move(rx);
}

}  // namespace quavermix::ui
