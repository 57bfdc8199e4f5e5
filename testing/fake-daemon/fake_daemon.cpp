/*
 * Serves one Unix-socket client at a time from a background thread. start binds and listens, and
 * the constructor launches run(). run() polls a wake pipe, the listening socket and the current
 * client. Bytes from the client are split on newlines into an unread queue, which next_line
 * consumes, and into a full history. Test threads send through set_state and send under the same
 * mutex that run() takes, and the destructor writes to the wake pipe so that run() returns before
 * the socket file is removed.
 */
#include "testing/fake-daemon/fake_daemon.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "common/files.hpp"
#include "ipc/codec.hpp"

namespace quavermix::testing {
namespace {

Error errno_error(const char* what) { return Error{std::string(what) + ": " + errno_text(errno)}; }

}  // namespace

Result<std::unique_ptr<FakeDaemon>> FakeDaemon::start(std::string path, ipc::State initial) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL, so a path of exactly sizeof sun_path bytes is
  // refused.
  if (path.size() >= sizeof addr.sun_path) return Error{"socket path too long"};
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // A write to a client that has gone must fail, not end the test program.
  std::signal(SIGPIPE, SIG_IGN);
  ::unlink(path.c_str());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return errno_error("socket");
  // A failure in either bind or listen is reported as "bind".
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.get(), 4) != 0)
    return errno_error("bind");
  // The pipe is the only way to end run()'s poll, which otherwise waits forever.
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return errno_error("pipe");
  return std::unique_ptr<FakeDaemon>(
      new FakeDaemon(std::move(path), std::move(fd), UniqueFd(wake[0]), UniqueFd(wake[1]), std::move(initial)));
}

FakeDaemon::FakeDaemon(std::string path, UniqueFd listen_fd, UniqueFd wake_read, UniqueFd wake_write,
                       ipc::State initial)
    : path_(std::move(path)),
      listen_fd_(std::move(listen_fd)),
      wake_read_(std::move(wake_read)),
      wake_write_(std::move(wake_write)),
      state_(std::move(initial)),
      thread_([this] { run(); }) {}

FakeDaemon::~FakeDaemon() {
  (void)write_all(wake_write_.get(), "x");
  thread_.join();
  ::unlink(path_.c_str());
}

void FakeDaemon::send_locked(const std::string& line) {
  // With no client, the line is dropped. Write errors are ignored, and SIGPIPE was ignored in
  // start.
  if (client_) (void)write_all(client_.get(), line);
}

void FakeDaemon::set_state(ipc::State state) {
  std::lock_guard g(lock_);
  state_ = std::move(state);
  // state_ is stored first so that a client connecting later also receives it.
  send_locked(ipc::encode_line(ipc::ServerMsg{state_}));
}

void FakeDaemon::send(const ipc::ServerMsg& msg) {
  std::lock_guard g(lock_);
  send_locked(ipc::encode_line(msg));
}

std::optional<std::string> FakeDaemon::next_line(std::chrono::milliseconds timeout) {
  std::unique_lock g(lock_);
  // Returns nullopt if no line arrives within the timeout. Lines are handed out in the order they
  // arrived.
  if (!arrived_.wait_for(g, timeout, [this] { return !unread_.empty(); })) return std::nullopt;
  auto line = std::move(unread_.front());
  unread_.pop_front();
  return line;
}

std::vector<std::string> FakeDaemon::all_lines() const {
  std::lock_guard g(lock_);
  return all_;
}

int FakeDaemon::connections() const {
  std::lock_guard g(lock_);
  return connections_;
}

void FakeDaemon::run() {
  for (;;) {
    int client;
    {
      std::lock_guard g(lock_);
      // Only the fd number is copied. poll then runs without the lock, so set_state and send are
      // not blocked while run() waits.
      client = client_.get();
    }
    pollfd fds[3] = {{wake_read_.get(), POLLIN, 0}, {listen_fd_.get(), POLLIN, 0}, {client, POLLIN, 0}};
    // When there is no client, only the wake pipe and the listener are polled.
    if (::poll(fds, client >= 0 ? 3 : 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake pipe is checked first, so shutdown takes priority over pending traffic.
    if (fds[0].revents) return;
    if (fds[1].revents & POLLIN) {
      UniqueFd c(::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (c) {
        std::lock_guard g(lock_);
        client_ = std::move(c);
        ++connections_;
        // A half line left by the previous client must not be joined onto the new client's input.
        partial_.clear();
        send_locked(ipc::encode_line(ipc::ServerMsg{state_}));
      }
      // Re-polls so that the new client's fd is watched.
      continue;
    }
    if (client >= 0 && fds[2].revents) {
      char buf[4096];
      const ssize_t n = ::recv(client, buf, sizeof buf, 0);
      std::lock_guard g(lock_);
      // Zero or a negative count means end of stream or an error. The client is dropped only if it
      // is still the one polled.
      if (n <= 0) {
        if (client_.get() == client) client_.reset();
        continue;
      }
      partial_.append(buf, static_cast<std::size_t>(n));
      // For example, "ab\ncd" queues "ab" and keeps "cd" until a later read brings its newline.
      for (std::size_t nl; (nl = partial_.find('\n')) != std::string::npos;) {
        unread_.push_back(partial_.substr(0, nl));
        all_.push_back(unread_.back());
        partial_.erase(0, nl + 1);
      }
      // Waiters are woken even when no complete line arrived; next_line's predicate rechecks the
      // queue.
      arrived_.notify_all();
    }
  }
}

}  // namespace quavermix::testing
