// A real PulseAudio server for tests, brought up by the daemon's own code in a temporary
// folder: its socket, home and the cache folder with "pulse.pa" and "pulse.log" all live there.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "daemon/base/runtime.hpp"
#include "daemon/ostinar/pactl.hpp"
#include "daemon/ostinar/sound_server.hpp"
#include "testing/support/eventually.hpp"
#include "testing/support/fake_tools.hpp"
#include "testing/support/process.hpp"
#include "testing/support/pulse_home.hpp"

namespace quavermix::daemon {

using testing::eventually;

// Each test gets a fresh temporary folder holding the server's socket, home and cache, with the
// fake tools first on PATH. SetUp builds the runtime only after the config is filled in, and
// TearDown destroys it before PATH is restored.
class SoundServerTest : public ::testing::Test {
 public:
  // PATH is saved before put_first_on_path changes it, so TearDown can put it back. The D-Bus and
  // Bluetooth paths point into a "none" folder that this code never creates.
  void SetUp() override {
    testing::clear_pulse_environment();
    const char* p = std::getenv("PATH");
    old_path_ = p ? p : "";
    tools_.set_exit("bluetoothctl", 1);
    tools_.put_first_on_path();
    testing::make_pulse_home(dir_.path() / "home");
    std::filesystem::create_directories(dir_.path() / "cache");
    config_.cache_dir = dir_.path() / "cache";
    config_.sink_device = "default";
    SystemPaths& s = config_.paths;
    s.pulse_socket = dir_.path() / "pulse.sock";
    s.pulse_home = dir_.path() / "home";
    s.dbus_system_socket = dir_.path() / "none" / "dbus";
    s.bluetooth_start = dir_.path() / "none" / "bluetoothd";
    s.bluetooth_uart = dir_.path() / "none" / "ttyAS1";
    runtime_.emplace();
  }
  void TearDown() override {
    runtime_.reset();
    ::setenv("PATH", old_path_.c_str(), 1);
  }

  // Blocks the calling thread on the future until the bring-up coroutine on the runtime's io
  // finishes.
  bool bring_up(std::optional<Child>& slot) { return start_bring_up(slot).get(); }
  // The optional ChildPids lets a test read the listed pids while the bring-up is still running.
  std::future<bool> start_bring_up(std::optional<Child>& slot, ChildPids* pids = nullptr) {
    return boost::asio::co_spawn(runtime_->io(),
                                 bring_up_sound_server(SoundServerSetup{config_, runtime_->blocking(), {}, pids}, slot),
                                 boost::asio::use_future);
  }
  // pactl's answer, or its error text.
  std::string pactl(const std::vector<std::string>& args) {
    // When run_pactl fails, its error text is returned instead, so callers can search one string
    // either way.
    auto r = run_pactl(config_.paths.pulse_socket, args);
    return r ? *r : r.error();
  }
  const std::filesystem::path& socket() const { return config_.paths.pulse_socket; }

  // Members are built in declaration order, so dir_ exists before tools_ takes its path.
  testing::TempDir dir_;
  testing::FakeTools tools_{dir_.path(), {"bluetoothctl"}};
  EngineConfig config_;
  // Held in an optional so SetUp can build it after the config and TearDown can destroy it
  // explicitly.
  std::optional<Runtime> runtime_;
  std::string old_path_;
};

}  // namespace quavermix::daemon
