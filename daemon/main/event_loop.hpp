// The event loop: owns the player State and every piece of daemon state that is not a task of
// its own. Runs on the main thread, strictly one event at a time: engine events, the command
// channel, the 500 ms and 100 ms ticks, SIGINT and SIGTERM all ring one waker; each wait starts
// its scan at a random branch so none can starve the others.
//
// Threads
// - main: this loop. Owns the engine session, the sleep timer, game detection, the button
//   hold, the menu music and the output device, and is the State's writer. It blocks on
//   purpose: stopping an engine run waits 2 s, an output switch waits for its pactl runs, and
//   the small file writes (volume, engine preferences, launcher settings) and the game scan of
//   /proc are done in place.
// - 2 Asio workers (Runtime::io): the IPC listener and its connections, each run's engine
//   WebSocket client and supervisor, the signal reader. They never block: anything that may
//   wait goes to the blocking pool.
// - browse threads (Runtime::browse_threads): one per browse in flight (a connection has at
//   most one; up to 32 at once), so a browse stalled on the network holds up only its own
//   connection. A cover already cached is answered on the connection without one. A browse
//   whose client has gone is dropped before it starts, or its transfers are aborted (the
//   connection looks for the client's hang-up every 200 ms while it browses).
// - supervisor threads (Runtime::supervisor_blocking): the supervisor's tool runs, sleeps and
//   sound server bring-up, apart from browsing so an engine restart never waits behind it.
// - the blocking pool (Runtime::blocking): the rumble pulse, the cover and track-details jobs
//   (which report back on the command channel), the widget's like. Anything here may block.
// - one input thread per /dev/input/event* device, blocked in read(), detached; they only
//   forward the SELECT and START buttons, drained on the 100 ms tick, and end with their device
//   or when the loop's end of their channel is gone.
// - one reaper thread per child process (process/child), blocked waiting for that pid alone.
// - the widget's command-file poller (every 80 ms; its words are drained on the 100 ms tick) and,
//   per open-the-app action, one thread that only waits for its killall child; both detached.
//   The reaper of the Bluetooth UART attachment, left running, is detached too.
// - libcurl's resolver threads, one per name lookup: a transfer that ends while its lookup
//   still runs (a time-out, an abort) leaves the thread to finish on its own, detached.
// At shutdown every HTTP transfer is aborted (webapi/http_abort) before the runtime joins its
// threads, so no browse or job keeps the daemon waiting on the network.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "common/result.hpp"
#include "daemon/base/state_watch.hpp"
#include "daemon/base/system_paths.hpp"
#include "daemon/base/waker.hpp"
#include "daemon/bgm/menu_music.hpp"
#include "daemon/home/cover_download.hpp"
#include "daemon/game/game_watch.hpp"
#include "daemon/main/buttons.hpp"
#include "daemon/main/config.hpp"
#include "daemon/main/daemon_msg.hpp"
#include "daemon/main/sleep_timer.hpp"
#include "daemon/ostinar/cover_request.hpp"
#include "daemon/ostinar/engine_config.hpp"
#include "daemon/ostinar/engine_event.hpp"
#include "daemon/ostinar/engine_session.hpp"
#include "daemon/ostinar/event_handler.hpp"
#include "daemon/webapi/web_api.hpp"
#include "daemon/widget/home_widget.hpp"

namespace quavermix::daemon {

class Runtime;

struct LoopSetup {
  Runtime& runtime;
  DaemonConfig config;
  SystemPaths paths;
  EngineConfig engine;  // the first run's: data folder, sink device, volume
  StateWatch& state;
  std::shared_ptr<Waker> waker;
  Receiver<EngineEvent> engine_events;
  EngineEventSender engine_sender;
  Receiver<DaemonMsg> commands;
  const std::atomic<bool>& sigint;
  const std::atomic<bool>& sigterm;
  Receiver<InputEvent> buttons;  // drained on the 100 ms tick
  std::optional<HomeWidget> widget;  // absent: the widget is off for the run
  Receiver<std::string> widget_words;  // drained on the 100 ms tick
  std::shared_ptr<webapi::WebApi> web_api;  // absent without a stored login
  CoverStore covers;                         // the now-playing cover's folder and downloads
  Sender<DaemonMsg> jobs;                    // the background jobs report on the command channel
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
  void apply_engine_update(const EngineUpdate& update);
  void fetch_cover(const CoverRequest& cover);
  void ask_track_details();
  void handle_message(DaemonMsg msg);
  void handle_command(ipc::Command cmd);
  void on_set_output_device(std::optional<std::string> device);
  // Moves the sound server to the device `configured` chooses, unless it plays there already.
  Status switch_output_to(const std::optional<std::string>& configured);
  void on_set_quality(ipc::Quality quality);
  void on_set_sleep_timer(std::optional<std::uint32_t> minutes);
  void tick_500();
  void tick_100();
  void tick_sleep_timer();
  void tick_game();
  void widget_words();
  void rescan_output();
  void pause_engine();
  void enter_stopped();
  void shutdown();
  void set_message(std::string text);
  void mute_menu_music();
  void restore_menu_music();

  LoopSetup s_;
  std::mt19937 rng_;

  EngineSession session_;
  EngineEventHandler engine_reader_;
  SleepTimer sleep_timer_;
  std::optional<std::string> configured_device_;
  std::optional<Clock::time_point> last_command_at_;
  bool menu_music_muted_ = false;
  std::uint32_t client_count_ = 0;
  std::uint32_t tick_count_ = 0;
  std::optional<std::string> last_details_uri_;
  GameWatch game_;
  ButtonHold hold_;
  MenuMusicFiles menu_music_;
};

}  // namespace quavermix::daemon
