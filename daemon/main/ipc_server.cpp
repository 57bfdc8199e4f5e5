#include "daemon/main/ipc_server.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>

#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "daemon/base/log.hpp"
#include "daemon/base/runtime.hpp"
#include "daemon/webapi/http_abort.hpp"
#include "ipc/codec.hpp"
#include "ipc/line_buffer.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {
namespace asio = boost::asio;
using stream = asio::local::stream_protocol;

namespace {

class ClientConnection : public std::enable_shared_from_this<ClientConnection> {
 public:
  ClientConnection(Runtime& rt, stream::socket socket, Sender<DaemonMsg> commands, StateWatch& state,
                   std::shared_ptr<const BrowseHandler> browse)
      : rt_(rt),
        socket_(std::move(socket)),
        watch_(socket_.get_executor()),
        commands_(std::move(commands)),
        state_(state),
        browse_(std::move(browse)) {}

  void start() {
    commands_.send(DaemonMsg{DaemonMsg::ClientConnected{}});
    std::weak_ptr<ClientConnection> weak = shared_from_this();
    auto strand = socket_.get_executor();
    subscription_ = state_.subscribe([weak, strand] {
      asio::post(strand, [weak] {
        if (auto self = weak.lock()) self->write_next();
      });
    });
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
      self->write_next();
      self->read_more();
    });
  }

 private:
  void read_more() {
    if (ended_) return;
    auto room = lines_.prepare();
    socket_.async_read_some(asio::buffer(room.data(), room.size()),
                            [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                              self->on_read(ec, n);
                            });
  }

  void on_read(boost::system::error_code ec, std::size_t n) {
    if (ended_) return;
    if (ec) {
      // End of stream: the bytes after the last "\n" still form a line.
      if (ec == asio::error::eof) {
        if (auto rest = lines_.take_rest()) final_line_ = std::string(*rest);
        at_eof_ = true;
        handle_lines();
      } else {
        end();
      }
      return;
    }
    lines_.commit(n);
    handle_lines();
  }

  // Works through the buffered lines until one needs a browse answer or none is left.
  void handle_lines() {
    while (!ended_ && !browsing_) {
      std::string final_line;
      std::string_view line;  // valid until the next call on lines_, after this line is handled
      if (auto l = lines_.next_line()) {
        line = *l;
      } else if (final_line_) {
        final_line = std::move(*final_line_);
        final_line_.reset();
        line = final_line;
      } else {
        break;
      }
      auto text = ipc::clean_line(line);
      if (!text) {
        end();  // not UTF-8: the connection is given up
        return;
      }
      auto cmd = ipc::read_command(*text);
      if (!cmd) continue;
      if (auto* req = std::get_if<ipc::BrowseRequest>(&cmd->value)) {
        serve_browse(std::move(*req));
        return;
      }
      commands_.send(DaemonMsg{DaemonMsg::Command{std::move(*cmd)}});
    }
    if (ended_ || browsing_) return;
    if (at_eof_) {
      end();
    } else {
      read_more();
    }
  }

  static std::string reply_line(std::uint64_t id, ipc::BrowseResult result) {
    return ipc::encode_line(ipc::ServerMsg{ipc::BrowseReply{id, std::move(result)}});
  }

  void serve_browse(ipc::BrowseRequest req) {
    browsing_ = true;
    if (browse_->at_once) {
      if (auto result = browse_->at_once(req.kind)) {
        reply_ = reply_line(req.id, std::move(*result));
        write_next();
        return;
      }
    }
    watch_client();
    auto strand = socket_.get_executor();
    rt_.browse_threads().post([self = shared_from_this(), strand, req = std::move(req)]() mutable {
      // Its client went while it waited for a thread: nothing is sent for it.
      if (self->peer_closed()) {
        asio::post(strand, [self] { self->end(); });
        return;
      }
      ipc::BrowseResult result{ipc::BrowseResult::Error{"no browse service"}};
      if (self->browse_->answer) {
        webapi::HttpAbort::Scope scope(self->gone_.get());
        result = self->browse_->answer(req.kind);
      }
      asio::post(strand, [self, line = reply_line(req.id, std::move(result))]() mutable {
        self->reply_ = std::move(line);
        self->write_next();
      });
    });
  }

  // A connection that browses reads nothing, so a client that goes meanwhile is seen by a look
  // at the socket now and then: the peer's close is a hang-up there (a half close is not, and
  // still gets its answer).
  void watch_client() {
    watch_.expires_after(kWatchPeriod);
    watch_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      if (ec || self->ended_ || !self->browsing_) return;
      if (self->peer_closed()) {
        self->end();
        return;
      }
      self->watch_client();
    });
  }

  // From any thread: the socket is closed, or its peer has closed it.
  bool peer_closed() {
    std::lock_guard lock(fd_mu_);
    if (fd_ < 0) return true;
    pollfd p{fd_, 0, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
  }

  // One write at a time: a pending browse reply first, then the latest State when it changed.
  void write_next() {
    if (ended_ || writing_) return;
    std::string line;
    bool was_reply = false;
    if (reply_) {
      line = std::move(*reply_);
      reply_.reset();
      was_reply = true;
    } else if (!browsing_) {
      if (state_.closed()) {
        end();
        return;
      }
      auto [snapshot, version] = state_.snapshot_with_version();
      if (sent_version_ && *sent_version_ == version) return;
      sent_version_ = version;
      line = ipc::encode_line(ipc::ServerMsg{std::move(snapshot)});
    } else {
      return;
    }
    writing_ = true;
    out_ = std::move(line);
    asio::async_write(socket_, asio::buffer(out_),
                      [self = shared_from_this(), was_reply](boost::system::error_code ec, std::size_t) {
                        self->writing_ = false;
                        if (ec) {
                          self->end();
                          return;
                        }
                        if (was_reply) {
                          self->browsing_ = false;
                          self->handle_lines();
                        }
                        self->write_next();
                      });
  }

  void end() {
    if (ended_) return;
    ended_ = true;
    subscription_ = {};
    // A browse under way or waiting for a thread is for nobody now.
    gone_->abort();
    watch_.cancel();
    boost::system::error_code ignored;
    {
      // A browse thread may be looking at the descriptor: its number is not reused meanwhile.
      std::lock_guard lock(fd_mu_);
      fd_ = -1;
      socket_.shutdown(stream::socket::shutdown_both, ignored);
      socket_.close(ignored);
    }
    commands_.send(DaemonMsg{DaemonMsg::ClientDisconnected{}});
  }

  static constexpr std::chrono::milliseconds kWatchPeriod{200};

  Runtime& rt_;
  stream::socket socket_;
  asio::steady_timer watch_;  // the client watch while a browse is served
  Sender<DaemonMsg> commands_;
  StateWatch& state_;
  // One for every connection: its captures (the covers' settings) are large.
  const std::shared_ptr<const BrowseHandler> browse_;
  const std::shared_ptr<webapi::HttpAbort> gone_ = std::make_shared<webapi::HttpAbort>("client gone");
  std::mutex fd_mu_;
  int fd_ = socket_.native_handle();  // -1 once closed; under fd_mu_
  StateWatch::Subscription subscription_;
  ipc::LineBuffer lines_;
  std::optional<std::string> final_line_;
  std::optional<std::string> reply_;
  std::optional<std::uint64_t> sent_version_;
  std::string out_;
  bool at_eof_ = false;
  bool browsing_ = false;
  bool writing_ = false;
  bool ended_ = false;
};

// Errors that will not go away by themselves: wait a little before the next accept.
bool is_persistent(const boost::system::error_code& ec) {
  int v = ec.value();
  return v == EMFILE || v == ENFILE || v == ENOBUFS || v == ENOMEM;
}

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(Runtime& rt, stream::acceptor acceptor, Sender<DaemonMsg> commands, StateWatch& state,
           BrowseHandler browse)
      : rt_(rt),
        acceptor_(std::move(acceptor)),
        timer_(rt.io()),
        commands_(std::move(commands)),
        state_(state),
        browse_(std::make_shared<const BrowseHandler>(std::move(browse))) {}

  void accept() {
    acceptor_.async_accept(asio::make_strand(rt_.io()),
                           [self = shared_from_this()](boost::system::error_code ec, stream::socket s) {
                             if (ec) {
                               log::core().warn("IPC accept: {}", ec.message());
                               if (is_persistent(ec)) {
                                 self->timer_.expires_after(std::chrono::milliseconds(100));
                                 self->timer_.async_wait([self](auto) { self->accept(); });
                               } else {
                                 self->accept();
                               }
                               return;
                             }
                             std::make_shared<ClientConnection>(self->rt_, std::move(s), self->commands_,
                                                                self->state_, self->browse_)
                                 ->start();
                             self->accept();
                           });
  }

 private:
  Runtime& rt_;
  stream::acceptor acceptor_;
  asio::steady_timer timer_;
  Sender<DaemonMsg> commands_;
  StateWatch& state_;
  std::shared_ptr<const BrowseHandler> browse_;
};

}  // namespace

Status serve_ipc(Runtime& runtime, const std::filesystem::path& socket_path, Sender<DaemonMsg> commands,
                 StateWatch& state, BrowseHandler browse) {
  ::unlink(socket_path.c_str());
  boost::system::error_code ec;
  stream::acceptor acceptor(runtime.io());
  acceptor.open(stream(), ec);
  if (!ec) acceptor.bind(stream::endpoint(socket_path.string()), ec);
  // Only the console's own user may drive the player.
  if (!ec && ::chmod(socket_path.c_str(), 0600) != 0) ec.assign(errno, boost::system::system_category());
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return Error{ec.message()};
  auto listener =
      std::make_shared<Listener>(runtime, std::move(acceptor), std::move(commands), state, std::move(browse));
  asio::post(runtime.io(), [listener] { listener->accept(); });
  return ok_status();
}

}  // namespace quavermix::daemon
