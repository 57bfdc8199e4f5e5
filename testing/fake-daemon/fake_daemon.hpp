// A stand-in for quavermixd on its Unix socket: it sends every client a State when it connects,
// records each line the client writes, and sends whatever the test asks for. One client at a
// time; a newer one replaces the older.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ipc/messages.hpp"
#include "common/result.hpp"
#include "common/unique_fd.hpp"

namespace quavermix::testing {

class FakeDaemon {
 public:
  // Listens at `path` (an old socket file there is removed first).
  static Result<std::unique_ptr<FakeDaemon>> start(std::string path, ipc::State initial);
  ~FakeDaemon();
  FakeDaemon(const FakeDaemon&) = delete;
  FakeDaemon& operator=(const FakeDaemon&) = delete;

  // Sent to the client now, and to every later client on connect.
  void set_state(ipc::State state);
  void send(const ipc::ServerMsg& msg);
  // The next line the client wrote (without "\n"), waiting up to `timeout`.
  std::optional<std::string> next_line(std::chrono::milliseconds timeout);
  // Every line received so far.
  std::vector<std::string> all_lines() const;
  int connections() const;

 private:
  FakeDaemon(std::string path, UniqueFd listen_fd, UniqueFd wake_read, UniqueFd wake_write, ipc::State initial);
  void run();
  void send_locked(const std::string& line);

  std::string path_;
  UniqueFd listen_fd_;
  UniqueFd wake_read_, wake_write_;
  UniqueFd client_;
  int connections_ = 0;
  ipc::State state_;
  std::string partial_;
  std::deque<std::string> unread_;
  std::vector<std::string> all_;
  mutable std::mutex lock_;
  std::condition_variable arrived_;
  std::thread thread_;
};

}  // namespace quavermix::testing
