// The event loop: owns the player State and every piece of daemon state that is not a task of
// its own. Runs on the main thread, strictly one event at a time: engine events, the command
// channel, the 500 ms and 100 ms ticks, SIGINT and SIGTERM all ring one waker; each wait starts
// its scan at a random branch so none can starve the others.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "daemon/bgm/menu_music.hpp"
#include "daemon/game/game_watch.hpp"
#include "daemon/main/audio_output.hpp"
#include "daemon/main/buttons.hpp"
#include "daemon/base/waker.hpp"
#include "daemon/main/config.hpp"
#include "daemon/main/daemon_msg.hpp"
#include "daemon/base/state_watch.hpp"
#include "daemon/base/system_paths.hpp"
#include "daemon/ostinar/engine.hpp"
#include "daemon/widget/home_widget.hpp"

namespace quavermix::daemon {

class Runtime;

struct LoopSetup {
  Runtime& runtime;
  DaemonConfig config;
  SystemPaths paths;
  std::filesystem::path engine_data_dir;
  std::uint8_t start_volume = 60;
  std::string start_sink_device;
  StateWatch& state;
  std::shared_ptr<Waker> waker;
  Receiver<EngineEvent> engine_events;
  EngineEventSender engine_sender;
  Receiver<DaemonMsg> commands;
  Sender<DaemonMsg> command_sender;
  const std::atomic<bool>& sigint;
  const std::atomic<bool>& sigterm;
  Receiver<InputEvent> buttons;  // drained on the 100 ms tick
  std::optional<HomeWidget> widget;  // absent: the widget is off for the run
  Receiver<std::string> widget_words;  // drained on the 100 ms tick
};

class EventLoop {
 public:
  using Clock = std::chrono::steady_clock;
  explicit EventLoop(LoopSetup setup);
  ~EventLoop();

  // Runs until SIGINT or SIGTERM, then shuts down (the socket file is removed).
  void run();

 private:
  void handle_engine_event(EngineEvent ev);
  void handle_json_event(const boost::json::value& event);
  void handle_message(DaemonMsg msg);
  void handle_command(ipc::Command cmd);
  void on_set_output_device(std::optional<std::string> device);
  void on_set_quality(ipc::Quality quality);
  void on_set_sleep_timer(std::optional<std::uint32_t> minutes);
  void tick_500();
  void tick_100();
  void widget_words();
  void login_watchdog();
  void rescan_output();
  void start_engine();
  void stop_engine();
  void enter_stopped();
  void shutdown();
  void set_message(std::string text);
  void mute_menu_music();
  void restore_menu_music();

  LoopSetup s_;
  std::mt19937 rng_;

  std::optional<EngineHandle> engine_;
  std::uint64_t next_run_ = 1;
  std::optional<std::string> configured_device_;
  std::string current_sink_device_;
  bool logged_in_ = false;
  std::uint32_t login_attempts_ = 0;
  Clock::time_point engine_started_at_;
  std::optional<Clock::time_point> last_command_at_;
  std::optional<Clock::time_point> sleep_deadline_;
  bool resume_after_restart_ = false;
  bool menu_music_muted_ = false;
  std::uint32_t client_count_ = 0;
  std::uint32_t tick_count_ = 0;
  bool item_sample_logged_ = false;
  std::optional<std::string> last_details_uri_;
  GameWatch game_;
  ButtonHold hold_;
  MenuMusicFiles menu_music_;
};

// Sleep-timer arithmetic in 64 bits, saturating: the seconds shown and the deadline.
std::uint32_t sleep_timer_seconds(std::uint32_t minutes);
EventLoop::Clock::time_point sleep_timer_deadline(EventLoop::Clock::time_point now, std::uint32_t minutes);

}  // namespace quavermix::daemon
