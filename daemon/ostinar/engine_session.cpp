/*
 * Keeps one engine run at a time for the event loop and restarts it when needed. start_run numbers
 * each run from next_run_ and records its start time, which login_watchdog compares with 40 s.
 * stop_run blocks in the handle's stop before dropping it. on_login stores the login state an
 * event told; once logged in, it clears the restart count and sends "play" if a quality restart
 * asked to resume.
 */
#include "daemon/ostinar/engine_session.hpp"

#include "daemon/base/log.hpp"
#include "daemon/ostinar/command_frame.hpp"

namespace quavermix::daemon {

using namespace std::chrono_literals;

EngineSession::EngineSession(Runtime& runtime, EngineConfig config, EngineEventSender events)
    : runtime_(runtime), config_(std::move(config)), events_(std::move(events)) {}

void EngineSession::start_run() {
  engine_.emplace(start_engine_client(runtime_, config_, events_, next_run_++));
  started_at_ = Clock::now();
}

void EngineSession::stop_run() {
  if (!engine_) return;
  engine_->stop();
  engine_.reset();
}

void EngineSession::start() {
  start_run();
  login_attempts_ = 0;
}

void EngineSession::stop() {
  stop_run();
  logged_in_ = false;
  login_attempts_ = 0;
}

void EngineSession::restart_for_quality(bool resume_playback) {
  if (!engine_) return;
  resume_after_restart_ = resume_playback;
  stop_run();
  logged_in_ = false;
  // start() rather than start_run(), so the watchdog's restart count begins again for the new run.
  start();
}

void EngineSession::login_watchdog() {
  constexpr auto kLoginWait = 40s;
  constexpr std::uint32_t kMaxRestarts = 2;
  // After two watchdog restarts it gives up until start() or a login clears the count.
  if (logged_in_ || !engine_ || login_attempts_ >= kMaxRestarts) return;
  if (Clock::now() - started_at_ <= kLoginWait) return;
  ++login_attempts_;
  log::core().info("ostinar: not logged in after {}s (attempt {}/{}), restarting for WiFi",
                   std::chrono::seconds(kLoginWait).count(), login_attempts_, kMaxRestarts);
  stop_run();
  start_run();
}

void EngineSession::on_login(std::optional<bool> told) {
  if (told) logged_in_ = *told;
  if (!logged_in_) return;
  login_attempts_ = 0;
  if (!resume_after_restart_) return;
  resume_after_restart_ = false;
  if (engine_) {
    log::core().info("resuming after quality change");
    send_engine_command(*engine_, "play");
  }
}

std::vector<std::uint32_t> EngineSession::child_pids() const {
  if (!engine_) return {};
  return engine_->child_pids()->get();
}

}  // namespace quavermix::daemon
