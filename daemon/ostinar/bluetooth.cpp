/*
 * Brings up the stock Bluetooth stack and picks a connected headset as the sound sink.
 * bring_up_bluetooth_stack checks for the controller node and a running bluetoothd. Only if one is
 * missing does it cycle radio power, start a detached hciattach, poll for the controller and run
 * the start script. choose_sink_device runs bluetoothctl, reads the output with connected_headset,
 * and falls back to the configured device on any failure. Every step blocks on tool runs or
 * sleeps.
 */
#include "daemon/ostinar/bluetooth.hpp"

#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

#include "daemon/base/log.hpp"
#include "daemon/base/path_exists.hpp"
#include "daemon/ostinar/device_text.hpp"
#include "daemon/process/tool_run.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {

namespace fs = std::filesystem;

namespace {

// A failure to open or write the file is not reported.
void write_ignoring_errors(const fs::path& p, const char* text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

// True only when pidof finishes within tool_limit and exits with success, which it does when a
// bluetoothd process exists; its output is discarded.
bool stock_daemon_running(const BluetoothTiming& t) {
  SpawnOptions o{"pidof", {"bluetoothd"}};
  o.out = Stdio::null();
  o.err = Stdio::null();
  auto r = run_tool(o, t.tool_limit);
  return r && r->status.success();
}

// Polls up to controller_polls times, controller_poll apart: with the defaults that is 70 × 100
// ms, about 7 s. It returns whether or not hci0 appeared.
void wait_for_controller(const SystemPaths& paths, const BluetoothTiming& t) {
  for (int i = 0; i < t.controller_polls; ++i) {
    if (path_exists(paths.bluetooth_hci0)) return;
    std::this_thread::sleep_for(t.controller_poll);
  }
}

// Splits on the C whitespace characters; runs of whitespace yield no empty words, so " a  b "
// gives {"a", "b"}.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (i < line.size()) {
    while (i < line.size() && space(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !space(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace

void bring_up_bluetooth_stack(const SystemPaths& paths, const BluetoothTiming& t) {
  // Without the start script or the UART node there is nothing to drive, so nothing is done.
  if (!path_exists(paths.bluetooth_start) || !path_exists(paths.bluetooth_uart)) return;
  bool controller = path_exists(paths.bluetooth_hci0);
  bool running = stock_daemon_running(t);
  // Controller present and daemon running: the stack is already up.
  if (controller && running) return;
  log::ostinar().info("starting StockOS Bluetooth stack before PulseAudio");

  if (!controller) {
    // Writes the sleep control, then sets the rfkill state to 0 and then 1, pausing after each
    // write.
    write_ignoring_errors(paths.bluetooth_sleep_write, "1");
    write_ignoring_errors(paths.rfkill_state, "0");
    std::this_thread::sleep_for(t.rfkill_pause);
    write_ignoring_errors(paths.rfkill_state, "1");
    std::this_thread::sleep_for(t.rfkill_pause);

    SpawnOptions o{"hciattach", {"-n", "ttyAS1", "aic"}};
    o.out = Stdio::null();
    o.err = Stdio::null();
    auto attach = Child::spawn(o);
    if (!attach) {
      log::ostinar().warn("cannot start Bluetooth UART attachment: {}", attach.error());
    } else {
      // The attachment has to outlive us; its reaper thread still collects it if it ends.
      attach->detach();
      wait_for_controller(paths, t);
    }
  }

  // Rechecked after the attachment. The start script runs only once the controller exists and only
  // if bluetoothd was not already running.
  if (path_exists(paths.bluetooth_hci0)) {
    if (!running) {
      SpawnOptions o{paths.bluetooth_start.string(), {"start"}};
      o.in = Stdio::inherit();
      auto r = run_tool(o, t.start_script_limit);
      if (!r)
        log::ostinar().warn("cannot start StockOS bluetoothd: {}", r.error());
      else if (!r->status.success())
        log::ostinar().warn("StockOS bluetoothd start exited with {}", r->status.text());
    }
  } else {
    log::ostinar().warn("StockOS Bluetooth init completed without hci0");
  }
}

std::optional<std::string> connected_headset(std::string_view output) {
  std::size_t pos = 0;
  // Using <= lets a last line without a newline be read; after a trailing newline one empty line
  // is examined, and it matches nothing.
  while (pos <= output.size()) {
    std::size_t end = output.find('\n', pos);
    if (end == std::string_view::npos) end = output.size();
    auto w = words(output.substr(pos, end - pos));
    // Only six hex pairs are taken: the address goes into the sound server's start script.
    if (w.size() >= 2 && w[0] == "Device" && is_bluetooth_address(w[1])) return std::string(w[1]);
    pos = end + 1;
  }
  return std::nullopt;
}

std::string choose_sink_device(const std::string& configured, const BluetoothTiming& t) {
  SpawnOptions o{"bluetoothctl", {"devices", "Connected"}};
  o.out = Stdio::pipe();
  o.err = Stdio::null();
  auto r = run_tool(o, t.tool_limit);
  // A failed or unsuccessful bluetoothctl run keeps the configured device.
  if (!r || !r->status.success()) return configured;
  auto address = connected_headset(ipc::to_valid_utf8(r->out));
  if (!address) return configured;
  std::string device = bluetooth_sink_device(*address);
  // Logged only when the headset differs from the configured device.
  if (device != configured) log::ostinar().info("routing PulseAudio to connected Bluetooth headset ({})", device);
  return device;
}

}  // namespace quavermix::daemon
