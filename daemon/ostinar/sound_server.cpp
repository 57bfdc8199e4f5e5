/*
 * Starts the daemon's PulseAudio server. The steps are: remove a stale socket, run the Bluetooth
 * bring-up and sink choice on the blocking pool, write pulse.pa, check the private HOME, spawn
 * pulseaudio with its stderr on the rotating pulse.log, then poll for the socket. Every path that
 * returns false leaves the caller's slot empty. The slot is filled only after a successful spawn.
 * The pid list gets the server's pid at spawn and is cleared again only when the socket never
 * appears.
 */
#include "daemon/ostinar/sound_server.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "common/files.hpp"
#include "daemon/base/log.hpp"
#include "daemon/base/own_mode.hpp"
#include "daemon/base/path_exists.hpp"
#include "daemon/ostinar/pulse_script.hpp"
#include "daemon/base/rotating_log.hpp"
#include "daemon/base/blocking_job.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string shown(const fs::path& p) { return ipc::to_valid_utf8(p.string()); }

Result<Child> start_server(const EngineConfig& c, const fs::path& script) {
  SpawnOptions o{"pulseaudio", pulseaudio_args(script)};
  o.env.emplace_back("HOME", c.paths.pulse_home.string());
  // The variable is set only when the bus socket exists; otherwise the server gets no system bus
  // address at all.
  if (path_exists(c.paths.dbus_system_socket))
    o.env.emplace_back("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + c.paths.dbus_system_socket.string());
  UniqueFd log = open_rotating_log(c.cache_dir, "pulse.log");
  o.in = Stdio::null();
  o.out = Stdio::null();
  // A log that cannot be opened does not stop the start; the server's stderr is then discarded.
  o.err = log ? Stdio::fd(log.get()) : Stdio::null();
  return Child::spawn(o);
}

}  // namespace

std::vector<std::string> pulseaudio_args(const fs::path& script) {
  return {"-n", "-F", script.string(), "--exit-idle-time=-1", "--use-pid-file=no", "--daemonize=no",
          "--log-target=stderr"};
}

Status ensure_private_home(const fs::path& home) { return ensure_own_dir(home, 0700); }

boost::asio::awaitable<bool> bring_up_sound_server(SoundServerSetup setup, std::optional<Child>& slot) {
  const EngineConfig& c = setup.config;
  const fs::path& socket = c.paths.pulse_socket;
  std::error_code ec;
  // A socket left by an earlier server must not pass for this one's.
  fs::remove(socket, ec);

  // A named job: g++ 12 mishandles class temporaries inside a co_await expression.
  auto bluetooth_steps = [paths = c.paths, timing = setup.bluetooth, configured = c.sink_device] {
    bring_up_bluetooth_stack(paths, timing);
    return choose_sink_device(configured, timing);
  };
  // The Bluetooth steps block, so they run on the pool while this coroutine is suspended, and the
  // chosen sink device text comes back here.
  std::string sink = co_await on_blocking_pool(setup.blocking, std::move(bluetooth_steps));

  fs::path script_path = c.cache_dir / "pulse.pa";
  auto script = pulse_script(sink, socket);
  Status written = script ? write_pulse_script(script_path, *script) : Status(Error{script.error()});
  if (!written) {
    log::ostinar().warn("cannot write {}: {}", shown(script_path), written.error());
    slot.reset();
    co_return false;
  }

  if (Status home = ensure_private_home(c.paths.pulse_home); !home) {
    const std::string why = fmt::format("cannot use {} as the PulseAudio home: {}", shown(c.paths.pulse_home),
                                        home.error());
    log::ostinar().warn("{}", why);
    // The status text sends the user to pulse.log, so the reason is written there too.
    if (UniqueFd log = open_rotating_log(c.cache_dir, "pulse.log")) (void)write_all(log.get(), why + "\n");
    slot.reset();
    co_return false;
  }

  slot.reset();
  auto server = start_server(c, script_path);
  if (!server) {
    log::ostinar().warn("cannot start pulseaudio: {}", server.error());
    co_return false;
  }
  log::ostinar().info("pulseaudio started on {} (pid {})", sink, server->pid());
  // A pid of zero or below is not recorded.
  if (setup.pids && server->pid() > 0) setup.pids->set({static_cast<std::uint32_t>(server->pid())});
  slot.emplace(std::move(*server));

  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  // 50 polls at 100 ms give the server about 5 seconds to create its socket.
  for (int i = 0; i < 50 && !path_exists(socket); ++i) {
    timer.expires_after(100ms);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
  if (path_exists(socket)) co_return true;
  // A server whose socket never appeared is dropped from the slot and from the pid list.
  slot.reset();
  if (setup.pids) setup.pids->set({});
  co_return false;
}

}  // namespace quavermix::daemon
