// The fixed places of the console the daemon works with. main fills them with the real paths;
// tests point them into temporary folders.
#pragma once

#include <filesystem>

namespace quavermix::daemon {

struct SystemPaths {
  std::filesystem::path socket = "/tmp/quavermix.sock";
  std::filesystem::path dev_input = "/dev/input";
  std::filesystem::path dev_snd = "/dev/snd";
  std::filesystem::path asound_cards = "/proc/asound/cards";
  std::filesystem::path proc = "/proc";
  std::filesystem::path osd_widgets = "/usr/trimui/osd/widgets";
  std::filesystem::path osd_layout = "/usr/trimui/osd/osdlayout.json";
  // The HOME widget's canvas and command file, and the launcher's hand-over files.
  std::filesystem::path widget_canvas_dir = "/tmp/quavermix_widget";
  std::filesystem::path launch_script = "/tmp/cmd_to_run.sh";
  std::filesystem::path hide_osd_marker = "/tmp/hide_osdd";
  std::filesystem::path system_json = "/mnt/UDISK/system.json";
  std::filesystem::path motor_level = "/sys/class/motor/level";
  std::filesystem::path pulse_socket = "/tmp/quavermix-pulse.sock";
  std::filesystem::path pulse_home = "/tmp/quavermix-pulse-home";
  std::filesystem::path dbus_system_socket = "/run/dbus/system_bus_socket";
  // The console's stock Bluetooth stack.
  std::filesystem::path bluetooth_start = "/etc/bluetooth/bluetoothd";
  std::filesystem::path bluetooth_uart = "/dev/ttyAS1";
  std::filesystem::path bluetooth_hci0 = "/sys/class/bluetooth/hci0";
  std::filesystem::path bluetooth_sleep_write = "/proc/bluetooth/sleep/btwrite";
  std::filesystem::path rfkill_state = "/sys/class/rfkill/rfkill0/state";
};

}  // namespace quavermix::daemon
