#include "daemon/main/event_loop.hpp"

#include <boost/json/serialize.hpp>

#include <boost/asio/post.hpp>

#include <array>
#include <system_error>
#include <thread>

#include "daemon/game/game_check.hpp"
#include "daemon/base/log.hpp"
#include "daemon/base/runtime.hpp"
#include "daemon/ostinar/output_switch.hpp"
#include "daemon/widget/widget_frame.hpp"
#include "daemon/widget/widget_words.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {

using namespace std::chrono_literals;

std::uint32_t sleep_timer_seconds(std::uint32_t minutes) {
  std::uint64_t s = std::uint64_t{minutes} * 60u;
  return s > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(s);
}

EventLoop::Clock::time_point sleep_timer_deadline(EventLoop::Clock::time_point now, std::uint32_t minutes) {
  using Rep = EventLoop::Clock::duration::rep;
  auto room = EventLoop::Clock::time_point::max() - now;
  std::chrono::seconds wanted(static_cast<std::int64_t>(minutes) * 60);
  // A deadline beyond what the clock can hold stays at its end.
  if (std::chrono::duration_cast<std::chrono::seconds>(room) <= wanted) return EventLoop::Clock::time_point::max();
  static_assert(sizeof(Rep) >= 8);
  return now + std::chrono::duration_cast<EventLoop::Clock::duration>(wanted);
}

EventLoop::EventLoop(LoopSetup setup)
    : s_(std::move(setup)),
      rng_(std::random_device{}()),
      configured_device_(s_.config.device),
      current_sink_device_(s_.start_sink_device),
      game_(s_.config.game_ignore),
      menu_music_{s_.paths.system_json, s_.config.cache_dir / "bgmvol.saved"} {
  start_engine();
}

EventLoop::~EventLoop() = default;

void EventLoop::start_engine() {
  EngineConfig cfg = engine_config_from(s_.config, s_.engine_data_dir, current_sink_device_, s_.start_volume);
  cfg.paths = s_.paths;
  engine_.emplace(start_engine_client(s_.runtime, std::move(cfg), s_.engine_sender, next_run_++));
  engine_started_at_ = Clock::now();
}

void EventLoop::stop_engine() {
  if (!engine_) return;
  engine_->stop();
  engine_.reset();
}

void EventLoop::set_message(std::string text) {
  s_.state.modify([&](ipc::State& st) { st.message = std::move(text); });
}

void EventLoop::run() {
  auto next_500 = Clock::now();
  auto next_100 = next_500;
  for (;;) {
    auto now = Clock::now();
    std::array<bool, 6> ready{
        s_.engine_events.has_item(), s_.commands.has_item(), now >= next_500, now >= next_100,
        s_.sigint.load(),            s_.sigterm.load(),
    };
    int first = -1;
    int start = static_cast<int>(rng_() % ready.size());
    for (int k = 0; k < 6; ++k) {
      int b = (start + k) % 6;
      if (ready[static_cast<std::size_t>(b)]) {
        first = b;
        break;
      }
    }
    if (first < 0) {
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
        next_500 += 500ms;
        tick_500();
        break;
      case 3:
        next_100 += 100ms;
        tick_100();
        break;
      default:
        shutdown();
        return;
    }
  }
}

void EventLoop::handle_engine_event(EngineEvent ev) {
  // Events of a run that was stopped must not bring a stopped player back to life.
  if (!engine_ || ev.run != engine_->run()) return;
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
          handle_json_event(v.value);
        }
      },
      ev.value);
}

void EventLoop::handle_json_event(const boost::json::value& event) {
  const auto* obj = event.if_object();
  if (!item_sample_logged_ && obj) {
    if (auto* item = obj->if_contains("item"); item && item->is_object()) {
      item_sample_logged_ = true;
      std::string text = boost::json::serialize(*item);
      text.resize(ipc::utf8_prefix_len(text, 1500));
      log::core().info("ostinar item sample: {}", text);
    }
  }
  if (obj) {
    auto* type = obj->if_contains("type");
    auto* message = obj->if_contains("message");
    if (type && type->is_string() && type->as_string() == "error" && message && message->is_string() &&
        message->as_string() == "command requires authentication") {
      if (last_command_at_ && Clock::now() - *last_command_at_ < 3s) set_message("Chưa đăng nhập Spotify");
      return;
    }
  }

  auto cover = daemon::handle_engine_event(s_.state, logged_in_, event);

  if (logged_in_) {
    login_attempts_ = 0;
    if (resume_after_restart_) {
      resume_after_restart_ = false;
      if (engine_) {
        log::core().info("resuming after quality change");
        send_engine_command(*engine_, "play");
      }
    }
  }
  if (!menu_music_muted_ && s_.state.read([](const ipc::State& st) { return st.playing; })) {
    mute_menu_music();
    menu_music_muted_ = true;
  }
  (void)cover;  // cover downloads and track details come with the Web API and cover cache

  if (obj) {
    if (auto* vol = obj->if_contains("volume")) {
      if (vol->is_uint64()) save_volume(s_.config.cache_dir, vol->as_uint64());
      else if (vol->is_int64() && vol->as_int64() >= 0) save_volume(s_.config.cache_dir, static_cast<std::uint64_t>(vol->as_int64()));
    }
  }
}

void EventLoop::handle_message(DaemonMsg msg) {
  std::visit(
      [&](auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, DaemonMsg::Command>) {
          handle_command(std::move(m.command));
        } else if constexpr (std::is_same_v<T, DaemonMsg::ClientConnected>) {
          ++client_count_;
          if (!engine_) {
            log::core().info("UI opened: starting the player again");
            start_engine();
            login_attempts_ = 0;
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
    if (engine_) {
      send_engine_command(*engine_, "pause");
      stop_engine();
    }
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
    last_command_at_ = Clock::now();
    if (engine_) {
      s_.state.read([&](const ipc::State& st) {
        engine_commands_for(*engine_, cmd, st);
        return 0;
      });
    }
    if (std::holds_alternative<C::PlayPause>(cmd.value))
      s_.state.modify([](ipc::State& st) { st.paused_for_game = false; });
  }
}

void EventLoop::on_set_output_device(std::optional<std::string> device) {
  if (device) device = ipc::to_valid_utf8(*device);
  configured_device_ = device;
  s_.state.modify([&](ipc::State& st) { st.output_device = device; });
  OutputChoice choice = choose_output_device(device, SoundPaths{s_.paths.dev_snd, s_.paths.asound_cards});
  if (choice.alsa_device == current_sink_device_) return;
  Status switched = switch_output(s_.paths.pulse_socket, current_sink_device_, choice.alsa_device);
  if (!switched) {
    log::core().warn("switch output: {}", switched.error());
    set_message("Không đổi được đầu ra: " + switched.error());
    return;
  }
  current_sink_device_ = choice.alsa_device;
  s_.state.modify([&](ipc::State& st) { st.output = ipc::to_valid_utf8(choice.label); });
}

void EventLoop::on_set_quality(ipc::Quality quality) {
  if (s_.state.read([](const ipc::State& st) { return st.quality; }) == quality) return;
  if (!find_engine_prefs(s_.engine_data_dir)) {
    set_message("Không đổi được chất lượng: chưa đăng nhập Spotify");
    return;
  }
  Status rewritten = rewrite_stream_quality(s_.engine_data_dir, quality);
  if (!rewritten) {
    set_message("Không đổi được chất lượng: " + rewritten.error());
    return;
  }
  int kbps = quality == ipc::Quality::Normal ? 96 : quality == ipc::Quality::High ? 160 : 320;
  log::core().info("quality -> {} kbps, restarting the player", kbps);
  s_.state.modify([&](ipc::State& st) { st.quality = quality; });
  if (engine_) {
    resume_after_restart_ = s_.state.read([](const ipc::State& st) { return st.playing; });
    stop_engine();
    logged_in_ = false;
    start_engine();
    login_attempts_ = 0;
  }
}

void EventLoop::on_set_sleep_timer(std::optional<std::uint32_t> minutes) {
  if (minutes) {
    sleep_deadline_ = sleep_timer_deadline(Clock::now(), *minutes);
    s_.state.modify([&](ipc::State& st) {
      st.sleep_timer_secs_left = sleep_timer_seconds(*minutes);
      st.sleep_timer_minutes = *minutes;
    });
  } else {
    sleep_deadline_.reset();
    s_.state.modify([](ipc::State& st) {
      st.sleep_timer_secs_left.reset();
      st.sleep_timer_minutes.reset();
    });
  }
}

void EventLoop::tick_500() {
  ++tick_count_;
  if (s_.widget) draw_widget(*s_.widget, s_.state);
  if (sleep_deadline_) {
    auto now = Clock::now();
    if (now >= *sleep_deadline_) {
      sleep_deadline_.reset();
      if (engine_) send_engine_command(*engine_, "pause");
      s_.state.modify([](ipc::State& st) {
        st.sleep_timer_secs_left.reset();
        st.sleep_timer_minutes.reset();
      });
      log::core().info("sleep timer: paused playback");
    } else {
      auto left = std::chrono::duration_cast<std::chrono::seconds>(*sleep_deadline_ - now).count();
      auto secs = static_cast<std::uint32_t>(std::min<std::int64_t>(left, UINT32_MAX));
      if (s_.state.read([](const ipc::State& st) { return st.sleep_timer_secs_left; }) != secs)
        s_.state.modify([&](ipc::State& st) { st.sleep_timer_secs_left = secs; });
    }
  }
  login_watchdog();
  if (menu_music_muted_ && tick_count_ % 6 == 3) mute_menu_music();
  if (!configured_device_ && tick_count_ % 6 == 0) rescan_output();
  check_for_game(game_, {s_.paths.proc, client_count_, engine_ ? &*engine_ : nullptr, s_.state});
}

// An engine that has not logged in after 40 s is restarted, at most twice per start, which
// is what brings it back when the WiFi came up late.
void EventLoop::login_watchdog() {
  constexpr auto kLoginWait = 40s;
  constexpr std::uint32_t kMaxRestarts = 2;
  if (logged_in_ || !engine_ || login_attempts_ >= kMaxRestarts) return;
  if (Clock::now() - engine_started_at_ <= kLoginWait) return;
  ++login_attempts_;
  log::core().info("ostinar: not logged in after {}s (attempt {}/{}), restarting for WiFi",
                   std::chrono::seconds(kLoginWait).count(), login_attempts_, kMaxRestarts);
  stop_engine();
  start_engine();
}

// Follows a USB DAC plugged in or pulled out; a failed switch is simply tried again later.
void EventLoop::rescan_output() {
  OutputChoice choice = choose_output_device(std::nullopt, SoundPaths{s_.paths.dev_snd, s_.paths.asound_cards});
  if (choice.alsa_device == current_sink_device_) return;
  if (!switch_output(s_.paths.pulse_socket, current_sink_device_, choice.alsa_device)) return;
  current_sink_device_ = choice.alsa_device;
  s_.state.modify([&](ipc::State& st) { st.output = ipc::to_valid_utf8(choice.label); });
}

void EventLoop::tick_100() {
  if (hold_.tick(s_.buttons, Clock::now()) && client_count_ == 0 && !game_.active() && engine_) {
    log::core().info("SELECT+START held: stopping");
    boost::asio::post(s_.runtime.blocking(), [motor = s_.paths.motor_level] { rumble_pulse(motor); });
    send_engine_command(*engine_, "pause");
    stop_engine();
    enter_stopped();
  }
  if (s_.widget) widget_words();
}

// The widget's buttons go through the same translation as a UI's commands, but do not count
// as a UI command for the authentication message.
void EventLoop::widget_words() {
  WidgetPeers peers{s_.state, engine_.has_value(), {}, {}, {}};
  peers.send_command = [this](const ipc::Command& command, const ipc::State& snapshot) {
    if (engine_) engine_commands_for(*engine_, command, snapshot);
  };
  peers.open_app = OpenAppContext{s_.paths.hide_osd_marker, s_.paths.launch_script, s_.paths.proc, s_.config.app_dir,
                                  "killall", client_count_};
  apply_widget_words(*s_.widget, s_.widget_words, peers);
}

void EventLoop::enter_stopped() {
  restore_menu_music();
  menu_music_muted_ = false;
  logged_in_ = false;
  login_attempts_ = 0;
  sleep_deadline_.reset();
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
  draw_final_widget_frame(s_.widget);
  restore_menu_music();
  stop_engine();
  std::error_code ec;
  std::filesystem::remove(s_.paths.socket, ec);
}

}  // namespace quavermix::daemon
