// A test's end of a Unix stream socket, reading whole lines with a time limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "common/unique_fd.hpp"
#include "ipc/line_buffer.hpp"

namespace quavermix::testing {

class UnixClient {
 public:
  // Retries until the socket accepts or the timeout passes; check connected().
  explicit UnixClient(const std::filesystem::path& socket,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));
  ~UnixClient();
  UnixClient(const UnixClient&) = delete;
  UnixClient& operator=(const UnixClient&) = delete;

  bool connected() const { return static_cast<bool>(fd_); }
  bool write(const std::string& bytes);
  // The next line without its "\n"; nullopt on timeout or end of stream.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Reads lines until one contains `text`; returns it.
  std::optional<std::string> read_until(const std::string& text,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // True when the peer closed the connection within the timeout.
  bool wait_closed(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Ends the stream towards the peer (it reads end of stream); reading goes on.
  void shutdown_write();
  void close();

 private:
  UniqueFd fd_;
  bool eof_ = false;
  ipc::LineBuffer buf_;
};

}  // namespace quavermix::testing
