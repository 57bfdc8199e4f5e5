// The event loop's one engine at a time. Each run gets the next number, so events of a run
// that was stopped can be told apart and dropped. An engine that has not logged in 40 s after
// its start is restarted, at most twice per start, which is what brings it back when the WiFi
// came up late; a new stream quality restarts it and playback resumes once it has logged in.
// Lives on the loop's thread: stopping a run blocks it for 2 s.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "daemon/ostinar/engine_config.hpp"
#include "daemon/ostinar/engine_event.hpp"
#include "daemon/ostinar/engine_handle.hpp"

namespace quavermix::daemon {

class Runtime;

class EngineSession {
 public:
  using Clock = std::chrono::steady_clock;

  // Nothing runs until start().
  EngineSession(Runtime& runtime, EngineConfig config, EngineEventSender events);

  // A new run; the login watchdog's count starts over.
  void start();
  // Ends the live run, if any (blocks 2 s), and forgets the login.
  void stop();
  // Stops and starts the live run for a new stream quality; with `resume_playback` the new
  // run is told to play once it has logged in. Nothing happens while stopped.
  void restart_for_quality(bool resume_playback);

  // A restart when the live run has not logged in in time. Called on every 500 ms tick.
  void login_watchdog();
  // What an engine event told about the login. While logged in, the watchdog's count is
  // cleared and playback interrupted by a quality restart resumes.
  void on_login(std::optional<bool> told);
  bool logged_in() const { return logged_in_; }

  bool running() const { return engine_.has_value(); }
  // The live run, or null while stopped.
  EngineHandle* engine() { return engine_ ? &*engine_ : nullptr; }
  // Whether an event of `run` comes from the live run.
  bool is_current(std::uint64_t run) const { return engine_ && engine_->run() == run; }
  // The live run's child processes; none while stopped.
  std::vector<std::uint32_t> child_pids() const;

  const EngineConfig& config() const { return config_; }
  // The ALSA device the next run's sound server plays to.
  void set_sink_device(std::string device) { config_.sink_device = std::move(device); }

 private:
  void start_run();
  void stop_run();

  Runtime& runtime_;
  EngineConfig config_;
  EngineEventSender events_;
  std::optional<EngineHandle> engine_;
  std::uint64_t next_run_ = 1;
  Clock::time_point started_at_;
  bool logged_in_ = false;
  std::uint32_t login_attempts_ = 0;
  bool resume_after_restart_ = false;
};

}  // namespace quavermix::daemon
