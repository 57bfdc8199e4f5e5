/*
 * Runs the daemon's single-threaded event loop. Each turn it handles one ready source among engine
 * events, commands, the 500 ms and 100 ms ticks and the two termination signals; the scan starts
 * at a random source so none starves the others, and the loop sleeps on the shared Waker when none
 * is ready. Engine events and commands update the shared StateWatch and drive the engine session.
 * Slow work such as cover downloads, track lookups and likes runs on the runtime's blocking pool
 * and comes back as DaemonMsg through the jobs sender. The ticks drive the widget, sleep timer,
 * login watchdog, menu music, output rescans, game detection and the SELECT+START hold.
 */
#include "daemon/main/event_loop.hpp"

#include <boost/asio/post.hpp>

#include <array>
#include <system_error>

#include "daemon/base/log.hpp"
#include "daemon/base/runtime.hpp"
#include "daemon/game/game_check.hpp"
#include "daemon/home/cover_dir.hpp"
#include "daemon/home/cover_download_task.hpp"
#include "daemon/home/track_details.hpp"
#include "daemon/main/audio_output.hpp"
#include "daemon/ostinar/command_frame.hpp"
#include "daemon/ostinar/output_switch.hpp"
#include "daemon/ostinar/stream_quality.hpp"
#include "daemon/ostinar/translate.hpp"
#include "daemon/widget/widget_frame.hpp"
#include "daemon/widget/widget_like.hpp"
#include "daemon/widget/widget_words.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {

using namespace std::chrono_literals;

EventLoop::EventLoop(LoopSetup setup)
    : s_(std::move(setup)),
      rng_(std::random_device{}()),
      session_(s_.runtime, s_.engine, s_.engine_sender),
      engine_reader_(s_.state),
      configured_device_(s_.config.device),
      game_(s_.config.game_ignore),
      menu_music_{s_.paths.system_json, s_.config.cache_dir / "bgmvol.saved"} {
  // The engine starts as soon as the loop is built; handle_message starts it again when a UI
  // connects after a stop.
  session_.start();
}

EventLoop::~EventLoop() = default;

void EventLoop::pause_engine() {
  if (EngineHandle* engine = session_.engine()) send_engine_command(*engine, "pause");
}

void EventLoop::set_message(std::string text) {
  s_.state.modify([&](ipc::State& st) { st.message = std::move(text); });
}

void EventLoop::run() {
  auto next_500 = Clock::now();
  auto next_100 = next_500;
  for (;;) {
    auto now = Clock::now();
    // Each flag is sampled once per turn and only one source is handled, so a burst of commands is
    // worked through one per turn.
    std::array<bool, 6> ready{
        s_.engine_events.has_item(), s_.commands.has_item(), now >= next_500, now >= next_100,
        s_.sigint.load(),            s_.sigterm.load(),
    };
    int first = -1;
    // Rotating the starting index keeps a steady stream of engine events from holding back the
    // ticks or signals; e.g. start 4 checks 4, 5, 0, 1, 2, 3.
    int start = static_cast<int>(rng_() % ready.size());
    for (int k = 0; k < 6; ++k) {
      int b = (start + k) % 6;
      if (ready[static_cast<std::size_t>(b)]) {
        first = b;
        break;
      }
    }
    if (first < 0) {
      // The wait ends early on any send made through a channel with the waker; the button and
      // widget channels have none, so they are only looked at on the 100 ms tick.
      s_.waker->wait_until(std::min(next_500, next_100));
      continue;
    }
    switch (first) {
      case 0:
        if (auto ev = s_.engine_events.try_recv()) handle_engine_event(std::move(*ev));
        break;
      case 1:
        if (auto msg = s_.commands.try_recv()) handle_message(std::move(*msg));
        break;
      case 2:
        // The deadline advances by a fixed step from its last value, not from now, so a late tick
        // is caught up with back-to-back ticks.
        next_500 += 500ms;
        tick_500();
        break;
      case 3:
        next_100 += 100ms;
        tick_100();
        break;
      default:
        // Cases 4 and 5, SIGINT and SIGTERM, both end the loop after shutdown.
        shutdown();
        return;
    }
  }
}

void EventLoop::handle_engine_event(EngineEvent ev) {
  // Events of a run that was stopped must not bring a stopped player back to life.
  if (!session_.is_current(ev.run)) return;
  std::visit(
      [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, EngineEvent::Disconnected>) {
          s_.state.modify([](ipc::State& st) {
            st.playing = false;
            st.phase = ipc::Phase::Connecting;
          });
        } else if constexpr (std::is_same_v<T, EngineEvent::Status>) {
          set_message(ipc::to_valid_utf8(v.text));
        } else if constexpr (std::is_same_v<T, EngineEvent::Event>) {
          apply_engine_update(engine_reader_.handle(v.value, session_.logged_in()));
        }
      },
      ev.value);
}

void EventLoop::apply_engine_update(const EngineUpdate& update) {
  if (update.login_required) {
    // A not-logged-in report shows a message only within 3 s of a UI command, so it appears as an
    // answer to something the user did; the rest of the update is skipped.
    if (last_command_at_ && Clock::now() - *last_command_at_ < 3s) set_message("Chưa đăng nhập Spotify");
    return;
  }
  session_.on_login(update.logged_in);
  // Menu music is muted once, on the first update seen while playing. tick_500 re-applies the mute
  // every sixth tick, and enter_stopped restores the music.
  if (!menu_music_muted_ && s_.state.read([](const ipc::State& st) { return st.playing; })) {
    mute_menu_music();
    menu_music_muted_ = true;
  }
  if (update.cover) fetch_cover(*update.cover);
  // Called after every update; ask_track_details itself skips a URI it already asked about.
  ask_track_details();
  if (update.volume) save_volume(s_.config.cache_dir, *update.volume);
}

void EventLoop::fetch_cover(const CoverRequest& cover) {
  // With no cover folder nothing is downloaded.
  if (s_.covers.dir.empty()) return;
  auto done = [jobs = s_.jobs](std::string uri, std::string path) {
    jobs.send(DaemonMsg{DaemonMsg::CoverReady{std::move(uri), std::move(path)}});
  };
  cover_download_task(s_.runtime.blocking(), cover.uri, cover.url, cover_file_name(s_.covers.dir, cover.uri),
                      s_.covers, std::move(done));
}

// Asked once per track, for a track the engine announced without its artists or duration.
void EventLoop::ask_track_details() {
  if (!s_.web_api) return;
  auto uri = s_.state.read([](const ipc::State& st) -> std::optional<std::string> {
    if (!st.track || (!st.track->artists.empty() && st.track->duration_ms != 0)) return std::nullopt;
    return st.track->uri;
  });
  if (!uri || uri == last_details_uri_) return;
  // Remembered before the prefix check, so a URI without the track prefix is also not looked at
  // again on every update.
  last_details_uri_ = *uri;
  constexpr std::string_view kTrackPrefix = "spotify:track:";
  if (!uri->starts_with(kTrackPrefix)) return;
  auto found = [jobs = s_.jobs](std::string uri, TrackDetails d) {
    jobs.send(DaemonMsg{DaemonMsg::TrackDetails{std::move(uri), std::move(d.artists), d.duration_ms}});
  };
  // The id is the URI after the prefix, e.g. spotify:track:abc gives abc.
  track_details_task(s_.runtime.blocking(), s_.web_api, *uri, uri->substr(kTrackPrefix.size()), std::move(found));
}

void EventLoop::handle_message(DaemonMsg msg) {
  std::visit(
      [&](auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, DaemonMsg::Command>) {
          handle_command(std::move(m.command));
        } else if constexpr (std::is_same_v<T, DaemonMsg::ClientConnected>) {
          // client_count_ gates the SELECT+START stop and the game check, and it never goes below
          // zero.
          ++client_count_;
          if (!session_.running()) {
            log::core().info("UI opened: starting the player again");
            session_.start();
            s_.state.modify([](ipc::State& st) { st.message.reset(); });
          }
        } else if constexpr (std::is_same_v<T, DaemonMsg::ClientDisconnected>) {
          if (client_count_ > 0) --client_count_;
        } else if constexpr (std::is_same_v<T, DaemonMsg::CoverReady>) {
          s_.state.modify([&](ipc::State& st) {
            if (st.track && st.track->uri == m.uri) st.track->cover_path = ipc::to_valid_utf8(m.path);
          });
        } else if constexpr (std::is_same_v<T, DaemonMsg::TrackDetails>) {
          s_.state.modify([&](ipc::State& st) {
            if (!st.track || st.track->uri != m.uri) return;
            // Fills only what is still empty, so details the engine sent in the meantime are not
            // overwritten by the Web API answer.
            if (st.track->artists.empty()) st.track->artists = m.artists;
            if (st.track->duration_ms == 0) st.track->duration_ms = m.duration_ms;
          });
        }
      },
      msg.value);
}

void EventLoop::handle_command(ipc::Command cmd) {
  using C = ipc::Command;
  if (std::holds_alternative<C::Quit>(cmd.value)) {
    log::core().info("stop requested by UI");
    // Pauses, stops the engine session and resets the shown state; a later UI connection starts
    // the engine again.
    pause_engine();
    session_.stop();
    enter_stopped();
  } else if (auto* out = std::get_if<C::SetOutputDevice>(&cmd.value)) {
    on_set_output_device(std::move(out->device));
  } else if (auto* q = std::get_if<C::SetQuality>(&cmd.value)) {
    on_set_quality(q->quality);
  } else if (auto* t = std::get_if<C::SetSleepTimer>(&cmd.value)) {
    on_set_sleep_timer(t->minutes);
  } else if (std::holds_alternative<C::Browse>(cmd.value)) {
    // Served by the connection itself; never reaches the loop.
  } else {
    // Only commands forwarded to the engine count toward the 3 s window in apply_engine_update.
    last_command_at_ = Clock::now();
    if (EngineHandle* engine = session_.engine()) {
      // Commands are translated against the current state snapshot; with no engine running they
      // are dropped.
      s_.state.read([&](const ipc::State& st) {
        engine_commands_for(*engine, cmd, st);
        return 0;
      });
    }
    // A play/pause from the user takes over, so the end of a game will not resume playback on its
    // own.
    if (std::holds_alternative<C::PlayPause>(cmd.value))
      s_.state.modify([](ipc::State& st) { st.paused_for_game = false; });
  }
}

void EventLoop::on_set_output_device(std::optional<std::string> device) {
  // The name is made valid UTF-8 before it is stored in both the loop's copy and the shown state;
  // none means the automatic choice.
  if (device) device = ipc::to_valid_utf8(*device);
  configured_device_ = device;
  s_.state.modify([&](ipc::State& st) { st.output_device = device; });
  Status switched = switch_output_to(device);
  if (!switched) {
    log::core().warn("switch output: {}", switched.error());
    set_message("Không đổi được đầu ra: " + switched.error());
  }
}

Status EventLoop::switch_output_to(const std::optional<std::string>& configured) {
  OutputChoice choice = choose_output_device(configured, SoundPaths{s_.paths.dev_snd, s_.paths.asound_cards});
  const std::string& current = session_.config().sink_device;
  // No switch happens when the choice maps to the sink already in use, e.g. "default" for both.
  if (choice.alsa_device == current) return ok_status();
  Status switched = switch_output(s_.paths.pulse_socket, current, choice.alsa_device);
  if (!switched) return switched;
  // The sink is recorded only after the sound server has switched, so a failure leaves the old
  // device and label in place.
  session_.set_sink_device(choice.alsa_device);
  s_.state.modify([&](ipc::State& st) { st.output = ipc::to_valid_utf8(choice.label); });
  return ok_status();
}

void EventLoop::on_set_quality(ipc::Quality quality) {
  if (s_.state.read([](const ipc::State& st) { return st.quality; }) == quality) return;
  const std::filesystem::path& engine_data = session_.config().data_dir;
  // Without the engine's preferences file nothing is rewritten and the UI gets a message.
  if (!find_engine_prefs(engine_data)) {
    set_message("Không đổi được chất lượng: chưa đăng nhập Spotify");
    return;
  }
  Status rewritten = rewrite_stream_quality(engine_data, quality);
  if (!rewritten) {
    set_message("Không đổi được chất lượng: " + rewritten.error());
    return;
  }
  // Used only for the log line: Normal gives 96, High 160, and any other value 320.
  int kbps = quality == ipc::Quality::Normal ? 96 : quality == ipc::Quality::High ? 160 : 320;
  log::core().info("quality -> {} kbps, restarting the player", kbps);
  s_.state.modify([&](ipc::State& st) { st.quality = quality; });
  // The playing flag is passed so the restart knows whether playback was running.
  session_.restart_for_quality(s_.state.read([](const ipc::State& st) { return st.playing; }));
}

void EventLoop::on_set_sleep_timer(std::optional<std::uint32_t> minutes) {
  if (minutes) {
    sleep_timer_.set(Clock::now(), *minutes);
    s_.state.modify([&](ipc::State& st) {
      st.sleep_timer_secs_left = sleep_timer_seconds(*minutes);
      st.sleep_timer_minutes = *minutes;
    });
  } else {
    sleep_timer_.clear();
    s_.state.modify([](ipc::State& st) {
      st.sleep_timer_secs_left.reset();
      st.sleep_timer_minutes.reset();
    });
  }
}

void EventLoop::tick_500() {
  ++tick_count_;
  if (s_.widget) draw_widget(*s_.widget, s_.state);
  tick_sleep_timer();
  session_.login_watchdog();
  // With a 500 ms tick, count % 6 == 3 re-mutes every 3 s and count % 6 == 0 rescans outputs every
  // 3 s, the two offset by 1.5 s.
  if (menu_music_muted_ && tick_count_ % 6 == 3) mute_menu_music();
  // Only the automatic choice is rescanned; a configured device stays put.
  if (!configured_device_ && tick_count_ % 6 == 0) rescan_output();
  tick_game();
}

void EventLoop::tick_sleep_timer() {
  SleepTimer::Reading r = sleep_timer_.check(Clock::now());
  if (r.kind == SleepTimer::Reading::Kind::Expired) {
    pause_engine();
    s_.state.modify([](ipc::State& st) {
      st.sleep_timer_secs_left.reset();
      st.sleep_timer_minutes.reset();
    });
    log::core().info("sleep timer: paused playback");
  } else if (r.kind == SleepTimer::Reading::Kind::Running) {
    // The state is modified only when the remaining seconds changed, so ticks with an unchanged
    // count leave it untouched.
    if (s_.state.read([](const ipc::State& st) { return st.sleep_timer_secs_left; }) != r.secs_left)
      s_.state.modify([&](ipc::State& st) { st.sleep_timer_secs_left = r.secs_left; });
  }
}

// A game takes the sound: pause for it, and resume afterwards only when the pause was ours.
void EventLoop::tick_game() {
  switch (check_for_game(game_, s_.paths.proc, client_count_, session_.child_pids())) {
    case GameWatch::Change::None:
      return;
    case GameWatch::Change::Began:
      // The loop pauses only while playing, so paused_for_game marks a pause the loop itself made.
      if (session_.running() && s_.state.read([](const ipc::State& st) { return st.playing; })) {
        log::core().info("pausing for game");
        pause_engine();
        s_.state.modify([](ipc::State& st) { st.paused_for_game = true; });
      }
      return;
    case GameWatch::Change::Ended:
      if (session_.running() && s_.state.read([](const ipc::State& st) { return st.paused_for_game; })) {
        log::core().info("resuming after game");
        // Guarded by running(), since engine() is dereferenced here.
        send_engine_command(*session_.engine(), "play");
        s_.state.modify([](ipc::State& st) { st.paused_for_game = false; });
      }
      return;
  }
}

// Follows a USB DAC plugged in or pulled out; a failed switch is simply tried again later.
void EventLoop::rescan_output() {
  (void)switch_output_to(std::nullopt);
}

void EventLoop::tick_100() {
  // hold_.tick is called first on every tick, so queued button events are always drained. The stop
  // happens only with no UI connected, no game active and the engine running.
  if (hold_.tick(s_.buttons, Clock::now()) && client_count_ == 0 && !game_.active() && session_.running()) {
    log::core().info("SELECT+START held: stopping");
    // The 200 ms rumble runs on the blocking pool so the loop does not sleep.
    boost::asio::post(s_.runtime.blocking(), [motor = s_.paths.motor_level] { rumble_pulse(motor); });
    pause_engine();
    session_.stop();
    enter_stopped();
  }
  if (s_.widget) widget_words();
}

// The widget's buttons go through the same translation as a UI's commands, but do not count
// as a UI command for the authentication message.
void EventLoop::widget_words() {
  // Most ticks bring no word: build nothing for them.
  if (!s_.widget_words.has_item()) return;
  // The peers are rebuilt on each call from the current running state and client count; like_track
  // is set only when the Web API is open.
  WidgetPeers peers{s_.state, session_.running(), {}, {}, {}};
  peers.send_command = [this](const ipc::Command& command, const ipc::State& snapshot) {
    if (EngineHandle* engine = session_.engine()) engine_commands_for(*engine, command, snapshot);
  };
  if (s_.web_api) {
    peers.like_track = [this](std::string track_id) {
      SaveTrack save = [api = s_.web_api](const std::string& id) -> Status {
        auto saved = api->save_track(id);
        if (!saved) return Error{saved.error().display()};
        return ok_status();
      };
      widget_like_task(s_.runtime.blocking(), std::move(save), std::move(track_id));
    };
  }
  peers.open_app = OpenAppContext{s_.paths.hide_osd_marker, s_.paths.launch_script, s_.paths.proc, s_.config.app_dir,
                                  "killall", client_count_};
  apply_widget_words(*s_.widget, s_.widget_words, peers);
}

void EventLoop::enter_stopped() {
  restore_menu_music();
  menu_music_muted_ = false;
  sleep_timer_.clear();
  s_.state.modify([](ipc::State& st) {
    st.playing = false;
    st.phase = ipc::Phase::Connecting;
    st.track.reset();
    st.sleep_timer_secs_left.reset();
    st.sleep_timer_minutes.reset();
    st.paused_for_game = false;
    st.message = "Đã tắt nhạc";
  });
  log::core().info("player stopped; daemon idle");
}

void EventLoop::mute_menu_music() { bgm_mute(menu_music_); }
void EventLoop::restore_menu_music() { bgm_restore(menu_music_); }

void EventLoop::shutdown() {
  log::core().info("shutting down");
  // Order: the final widget frame, then the menu music restored, the engine stopped, and the
  // socket file removed.
  draw_final_widget_frame(s_.widget);
  restore_menu_music();
  session_.stop();
  std::error_code ec;
  // Errors are ignored, so a missing socket file is not a problem.
  std::filesystem::remove(s_.paths.socket, ec);
}

}  // namespace quavermix::daemon
