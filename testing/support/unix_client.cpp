/*
 * Connects a test to a Unix stream socket, retrying while the server starts, and reads replies
 * line by line through an ipc::LineBuffer under deadlines. read_until and wait_closed are built on
 * read_line, and all three stop reading from the socket once eof_ is set.
 */
#include "testing/support/unix_client.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <thread>

#include "common/files.hpp"

namespace quavermix::testing {

UnixClient::UnixClient(const std::filesystem::path& socket, std::chrono::milliseconds timeout) {
  // A write to a peer that has gone must fail, not end the test program.
  std::signal(SIGPIPE, SIG_IGN);
  auto end = std::chrono::steady_clock::now() + timeout;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Paths longer than sun_path allows are cut short, leaving room for the terminating zero.
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  // When the timeout passes without a connection, fd_ stays empty and connected() reports false.
  while (std::chrono::steady_clock::now() < end) {
    // A new socket each try; the UniqueFd closes the failed one as it goes out of scope.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      fd_ = std::move(fd);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

UnixClient::~UnixClient() { close(); }

void UnixClient::close() { fd_.reset(); }

void UnixClient::shutdown_write() {
  if (fd_) ::shutdown(fd_.get(), SHUT_WR);
}

bool UnixClient::write(const std::string& bytes) { return fd_ && write_all(fd_.get(), bytes).ok(); }

std::optional<std::string> UnixClient::read_line(std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Buffered whole lines come out before any read, so lines already received are still returned
    // after end of stream; pop_back strips their newline.
    if (auto line = buf_.next_line()) {
      std::string s(*line);
      s.pop_back();
      return s;
    }
    if (eof_ || !fd_) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd_.get(), POLLIN, 0};
    // A poll timeout or error loops back, and the deadline check above ends the wait.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    auto room = buf_.prepare();
    ssize_t n = ::read(fd_.get(), room.data(), room.size());
    // A read error counts as end of stream; trailing bytes without a newline are then never
    // returned.
    if (n <= 0) {
      eof_ = true;
      continue;
    }
    buf_.commit(static_cast<std::size_t>(n));
  }
}

std::optional<std::string> UnixClient::read_until(const std::string& text, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Each read_line gets only the time left, so the whole search keeps one deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto line = read_line(left);
    if (!line) return std::nullopt;
    if (line->find(text) != std::string::npos) return line;
  }
}

bool UnixClient::wait_closed(std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    // Lines read here are discarded; only eof_ shows that the peer closed, and the 50 ms slices
    // keep the deadline checked.
    if (!read_line(std::chrono::milliseconds(50)) && eof_) return true;
  }
  return false;
}

}  // namespace quavermix::testing
