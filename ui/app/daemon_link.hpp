// Connecting to quavermixd off the UI thread. Each attempt runs on a connect thread of its
// own that sends exactly one ConnectOutcome; a good connection gets a reader thread that cuts
// the stream into lines, decodes each as a ServerMsg and hands it to the UI thread. Both
// threads are detached: leaving the program never waits for them.
//
// The App starts at most one attempt at a time and polls its receiver once per frame; an
// attempt whose receiver reports Disconnected without a value failed too.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <string>

#include "common/channel.hpp"
#include "common/result.hpp"
#include "common/unique_fd.hpp"
#include "ipc/messages.hpp"
#include "ui/app/connection.hpp"

namespace quavermix::ui {

// How the App gets connections; tests give it a fake.
class Connector {
 public:
  virtual ~Connector() = default;
  // Starts one attempt; its outcome arrives on the returned receiver.
  virtual Receiver<ConnectOutcome> start_attempt() = 0;
};

// The real thing: a Unix stream socket at `socket_path` (the daemon's, "/tmp/quavermix.sock").
// The peer must run as `own_uid` (by default the UI's own user) or as root.
class SocketConnector final : public Connector {
 public:
  explicit SocketConnector(std::string socket_path);
  SocketConnector(std::string socket_path, uid_t own_uid);
  Receiver<ConnectOutcome> start_attempt() override;

 private:
  std::string path_;
  uid_t own_uid_;
};

struct DaemonSocketAddr {
  sockaddr_un addr{};
  socklen_t len = 0;  // family + path + its NUL
};

// AF_UNIX address of `path`, NUL-terminated; an error when it does not fit.
Result<DaemonSocketAddr> daemon_socket_addr(const std::string& path);

// One attempt, on the calling thread: connect, check the peer, start the reader.
ConnectOutcome connect_daemon(const std::string& socket_path, uid_t own_uid);

// Body of the connect thread: one attempt, its outcome sent on `out`.
void ipc_connect_thread(std::string socket_path, uid_t own_uid, Sender<ConnectOutcome> out);

// Body of the reader thread: reads `fd` until end of stream, a read error, a line that is not
// UTF-8, or a receiver that is gone. Lines that do not decode are dropped.
void ipc_reader_thread(UniqueFd fd, Sender<ipc::State> states, Sender<ipc::BrowseReply> replies);

}  // namespace quavermix::ui
