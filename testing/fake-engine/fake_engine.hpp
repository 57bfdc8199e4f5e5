// A stand-in for the engine's WebSocket side, for tests and benchmarks: listens on 127.0.0.1,
// runs a script of steps (send a frame, wait for a command, close, refuse connections...) and
// records every text frame it receives. Runs on its own thread; every method is thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testing/fake-engine/script.hpp"

namespace quavermix::testing {

class FakeEngine {
 public:
  using Duration = std::chrono::milliseconds;

  struct Options {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;            // 0: a free port
    std::filesystem::path record;      // every received text frame, one per line; empty: none
    // Lifecycle lines ("listening P", "open N", "recv N TEXT", "sent N TEXT", "closed N").
    std::function<void(const std::string&)> report;
    // Every received text frame, on the engine's thread, before anything else sees it.
    std::function<void(const std::string&)> on_frame;
    // The exit step; without it the step is only reported.
    std::function<void(int)> on_exit;
  };

  // Binds and listens; throws std::runtime_error when the address cannot be had.
  explicit FakeEngine(Options options);
  ~FakeEngine();
  FakeEngine(const FakeEngine&) = delete;
  FakeEngine& operator=(const FakeEngine&) = delete;

  std::uint16_t port() const { return port_; }

  // Queues one step behind the ones not yet run.
  void run(Step step);
  // Queues one script line; false (and nothing queued) when it is not a step.
  bool run_line(std::string_view line, std::string* error = nullptr);
  void send(std::string text) { run(Step{Step::Kind::Send, {}, std::move(text)}); }

  // Text frames received so far, over all connections, in order.
  std::vector<std::string> received() const;
  // Waits until at least `n` frames have been received in all.
  bool wait_received(std::size_t n, Duration timeout) const;
  // Connections accepted so far, and whether one is open now.
  int connections() const;
  bool connected() const;
  bool wait_connections(int n, Duration timeout) const;
  bool wait_disconnected(Duration timeout) const;
  // Waits until every queued step has run.
  bool wait_idle(Duration timeout) const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace quavermix::testing
