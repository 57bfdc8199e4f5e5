// Gamepad input: every /dev/input/event* node opened at start-up, drained once per frame into
// one mask of held buttons. Analogue triggers count as pressed past the middle of their range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/platform/console.hpp"
#include "ui/platform/device/device_handle.hpp"
#include "ui/platform/device/kernel.hpp"

namespace quavermix::ui {

struct InputDevice {
  std::uint32_t has_l2 = 0;
  std::int32_t l2_threshold = 0;
  std::uint32_t has_r2 = 0;
  std::int32_t r2_threshold = 0;
  DeviceFd fd;
};

inline constexpr unsigned kAxisL2 = 2;   // ABS_Z
inline constexpr unsigned kAxisR2 = 5;   // ABS_RZ
inline constexpr std::uint16_t kAbsHat0X = 16;
inline constexpr std::uint16_t kAbsHat0Y = 17;

// Lists `dir` (/dev/input) and opens each entry whose name begins with "event"; prints one
// line per device, or the notice that input is disabled.
std::vector<InputDevice> open_input_devices(Kernel& kernel, const std::string& dir, const Console& console);

// The middle of the axis range, or none when the axis is missing or its range is empty.
std::optional<std::int32_t> trigger_threshold(Kernel& kernel, int fd, unsigned axis);

// One event applied to the held mask.
std::uint32_t apply_input_event(const InputDevice& device, std::uint16_t type, std::uint16_t code,
                                std::int32_t value, std::uint32_t held);

// Drains every device without waiting and returns the new mask.
std::uint32_t poll_input(Kernel& kernel, const std::vector<InputDevice>& devices, std::uint32_t held);

}  // namespace quavermix::ui
