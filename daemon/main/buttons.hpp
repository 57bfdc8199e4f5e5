// The console's SELECT and START buttons, read straight from the kernel's input devices so
// that holding both stops the music from anywhere. One plain thread per device forwards the
// two buttons; the loop's 100 ms tick evaluates the hold.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "common/channel.hpp"
#include "common/input_record.hpp"

namespace quavermix::daemon {

struct InputEvent {
  std::uint16_t code = 0;  // kSelect or kStart
  bool pressed = false;
  bool operator==(const InputEvent&) const = default;
};

inline constexpr std::uint16_t kSelect = 314;  // BTN_SELECT
inline constexpr std::uint16_t kStart = 315;   // BTN_START

// The button event in one record, or nothing for any other record (auto-repeat included).
std::optional<InputEvent> button_event(const InputRecord& record);

// Body of one input thread: reads `device` until it fails or the receiver is gone.
void watch_input_device(const std::filesystem::path& device, Sender<InputEvent> events);

// Starts a detached watcher for every "event*" entry of `dev_input` (they block in reads
// and end on their own). Entries that cannot be watched are skipped.
void start_input_threads(const std::filesystem::path& dev_input, const Sender<InputEvent>& events);

// The SELECT+START hold, fed with every queued event at the start of each 100 ms tick.
class ButtonHold {
 public:
  static constexpr std::chrono::milliseconds kHoldTime{1500};

  // Applies the queued events in order and says whether the hold fires now: both held for
  // 1.5 s, once per continuous hold.
  bool tick(Receiver<InputEvent>& events, std::chrono::steady_clock::time_point now) {
    while (auto e = events.try_recv()) apply(*e);
    return check(now);
  }

 private:
  void apply(const InputEvent& e) { (e.code == kSelect ? select_held_ : start_held_) = e.pressed; }
  bool check(std::chrono::steady_clock::time_point now);

  bool select_held_ = false;
  bool start_held_ = false;
  std::optional<std::chrono::steady_clock::time_point> hold_started_;
  bool hold_fired_ = false;
};

// One short vibration: "32768" then, 200 ms later, "0" into the motor file. Blocks 200 ms;
// errors are ignored (no motor).
void rumble_pulse(const std::filesystem::path& motor_level);

}  // namespace quavermix::daemon
