// The supervisor task of one engine run.
#include "daemon/ostinar/supervisor.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include <chrono>
#include <random>
#include <system_error>

#include "daemon/base/log.hpp"
#include "daemon/base/runtime.hpp"
#include "daemon/base/path_exists.hpp"
#include "daemon/base/async_signal.hpp"
#include "daemon/base/rotating_log.hpp"
#include "daemon/ostinar/sound_server.hpp"
#include "daemon/ostinar/engine_process.hpp"
#include "daemon/ostinar/status_text.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace asio = boost::asio;

namespace {

// A child's exit callback may outlive the wait that set it (the sound server outlives many
// engine runs): it only rings a signal that still exists.
std::function<void()> ringer(const std::shared_ptr<AsyncSignal>& signal) {
  return [weak = std::weak_ptr<AsyncSignal>(signal)] {
    if (auto s = weak.lock()) s->ring();
  };
}

struct Supervisor {
  EngineConfig config;
  EngineEventSender events;
  StopReceiver stop;
  std::shared_ptr<ChildPids> child_pids;
  std::uint64_t run_number;
  asio::thread_pool& blocking;
  std::string last_status;
  std::optional<Child> sound;
  std::optional<Child> engine;
  std::mt19937 rng{std::random_device{}()};

  void status(const std::string& text) { set_status_text(last_status, events, run_number, text); }

  bool stopped() const { return stop.value() || stop.changed(); }

  bool sound_server_missing() const { return !sound || sound->try_wait().has_value(); }

  // Creates the folders, opens the log and starts the program; the engine slot holds it.
  Status start_engine() {
    std::error_code ec;
    fs::create_directories(config.data_dir, ec);
    fs::create_directories(config.cache_dir / "ostinar-cache", ec);
    SpawnOptions o = engine_spawn_options(config);
    UniqueFd log = open_rotating_log(config.cache_dir, "ostinar.log");
    o.in = Stdio::null();
    o.out = log ? Stdio::fd(log.get()) : Stdio::null();
    o.err = o.out;
    auto child = Child::spawn(o);
    if (!child) return Error{child.error()};
    engine.emplace(std::move(*child));
    return ok_status();
  }

  // Waits until the engine or the sound server ends or the stop cell changes; the ready ones
  // are looked at in a random order.
  enum class Woke { Engine, Sound, Stop };
  asio::awaitable<Woke> wait_for_event() {
    auto signal = AsyncSignal::make(co_await asio::this_coro::executor);
    engine->on_exit(ringer(signal));
    if (sound) sound->on_exit(ringer(signal));
    auto reg = stop.on_change(ringer(signal));
    for (;;) {
      bool ready[3] = {engine->try_wait().has_value(), sound && sound->try_wait().has_value(), stopped()};
      int start = static_cast<int>(rng() % 3);
      for (int k = 0; k < 3; ++k) {
        int i = (start + k) % 3;
        if (ready[i]) co_return static_cast<Woke>(i);
      }
      co_await signal->wait();
    }
  }

  asio::awaitable<WaitResult> wait_for_engine() {
    auto signal = AsyncSignal::make(co_await asio::this_coro::executor);
    engine->on_exit(ringer(signal));
    while (!engine->try_wait()) co_await signal->wait();
    co_return *engine->try_wait();  // the reaper has let go of the callback by now
  }

  asio::awaitable<void> run() {
    const fs::path program = config.engine_dir / "ostinar";
    for (;;) {
      if (stopped()) break;

      if (!path_exists(program)) {
        status("Chưa cài Ostinar: thiếu " + ipc::to_valid_utf8(program.string()));
        if (co_await sleep_or_stop(10s, stop)) break;
        continue;
      }

      if (sound_server_missing()) {
        SoundServerSetup setup{config, blocking, {}, child_pids.get()};  // named: no class temporary in a co_await
        bool up = co_await bring_up_sound_server(setup, sound);
        // The socket wait does not listen to the stop cell; a run stopped meanwhile ends here.
        if (stopped()) break;
        if (!up) {
          status("PulseAudio không khởi động được (xem cache/pulse.log)");
          if (co_await sleep_or_stop(3s, stop)) break;
          continue;
        }
      }

      if (Status started = start_engine(); !started) {
        status("Không chạy được Ostinar: " + started.error());
        if (co_await sleep_or_stop(3s, stop)) break;
        continue;
      }
      std::vector<std::uint32_t> pids;
      if (sound && sound->pid() > 0) pids.push_back(static_cast<std::uint32_t>(sound->pid()));
      pids.push_back(static_cast<std::uint32_t>(engine->pid()));
      child_pids->set(std::move(pids));
      log::ostinar().info("ostinar started (pid {})", engine->pid());

      Woke woke = co_await wait_for_event();
      if (woke == Woke::Stop) {
        engine.reset();
        break;
      }
      if (woke == Woke::Sound) {
        log::ostinar().warn("pulseaudio exited, restarting it and ostinar");
        sound.reset();
        (void)engine->kill();
      }
      WaitResult ended = co_await wait_for_engine();
      if (ended)
        log::ostinar().warn("ostinar exited ({}), restarting", ended->text());
      else  // Nothing more can be learnt about it: start afresh like after an exit.
        log::ostinar().warn("ostinar: {}, restarting", ended.error());
      if (co_await sleep_or_stop(3s, stop)) break;
      engine.reset();
    }
    child_pids->set({});
    log::ostinar().info("ostinar supervisor stopped");
    engine.reset();
    sound.reset();
  }
};

}  // namespace

asio::awaitable<void> supervise_engine(EngineConfig config, EngineEventSender events, StopReceiver stop,
                                       std::shared_ptr<ChildPids> child_pids, std::uint64_t run,
                                       asio::thread_pool& blocking) {
  Supervisor s{std::move(config), std::move(events), std::move(stop), std::move(child_pids), run, blocking, {}, {}, {}};
  co_await s.run();
}

void start_supervisor(Runtime& runtime, EngineConfig config, EngineEventSender events, StopReceiver stop,
                      std::shared_ptr<ChildPids> child_pids, std::uint64_t run) {
  asio::co_spawn(runtime.io(),
                 supervise_engine(std::move(config), std::move(events), std::move(stop), std::move(child_pids), run,
                                  runtime.supervisor_blocking()),
                 asio::detached);
}

}  // namespace quavermix::daemon
