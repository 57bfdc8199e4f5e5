// The console's stock Bluetooth stack, brought up before the sound server so a headset can be
// its sink, and the choice of a connected headset. Every step is blocking (tool runs, sleeps,
// polls of the controller): run these on the blocking pool. Failures are logged and never
// stop the sound server's start.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "daemon/base/system_paths.hpp"

namespace quavermix::daemon {

struct BluetoothTiming {
  std::chrono::milliseconds tool_limit{5000};  // pidof, bluetoothctl
  std::chrono::milliseconds start_script_limit{30000};
  std::chrono::milliseconds rfkill_pause{1000};
  std::chrono::milliseconds controller_poll{100};
  int controller_polls = 70;
};

// Only when the stock start script and the UART both exist, and the controller or the stock
// daemon is missing: power the chip, attach the UART (left running), run the start script.
void bring_up_bluetooth_stack(const SystemPaths& paths, const BluetoothTiming& timing);

// The address of the first "Device <address> ..." line of `bluetoothctl devices Connected`.
std::optional<std::string> connected_headset(std::string_view bluetoothctl_output);

// The connected headset's sink device, else `configured`.
std::string choose_sink_device(const std::string& configured, const BluetoothTiming& timing);

}  // namespace quavermix::daemon
