/*
 * Opens every event node and works out the thresholds of the two analogue triggers, then folds raw
 * evdev records into one mask of held buttons. poll_input reads each device in batches until a
 * read returns nothing and decodes each whole record. apply_input_event then maps key codes
 * through button_for_key, and absolute axes to the triggers or the hat. The caller carries the
 * mask from frame to frame; this code keeps no state besides the open descriptors.
 */
#include "ui/platform/device/input.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <fmt/format.h>
#include <linux/input.h>

#include <filesystem>
#include <system_error>

#include "common/files.hpp"
#include "common/input_record.hpp"
#include "ipc/utf8.hpp"
#include "ui/platform/device/button.hpp"

namespace quavermix::ui {
namespace {

// The read buffer is cut into records of kInputRecordSize bytes, so this ties that size to the
// kernel's event struct.
static_assert(sizeof(input_event) == kInputRecordSize);
constexpr std::size_t kEventsPerRead = 32;

std::string threshold_text(const std::optional<std::int32_t>& t) {
  return t ? fmt::format("Some({})", *t) : std::string("None");
}

std::uint32_t set_if(std::uint32_t held, Button b, bool on) {
  return on ? held | button_bit(b) : held & ~button_bit(b);
}

std::uint32_t apply_hat(std::uint32_t held, std::int32_t value, Button negative, Button positive) {
  // A hat value of -1 presses the negative direction and +1 the positive one; 0 releases both. For
  // example, -1 on the Y hat sets Up and clears Down.
  held = set_if(held, negative, value < 0);
  return set_if(held, positive, value > 0);
}

}  // namespace

std::optional<std::int32_t> trigger_threshold(Kernel& kernel, int fd, unsigned axis) {
  input_absinfo info{};
  // The axis is treated as absent when the ioctl fails, and also when the range is empty or
  // inverted.
  if (kernel.ioctl(fd, EVIOCGABS(axis), &info) < 0 || info.maximum <= info.minimum) return std::nullopt;
  // In 64 bits: the span of a full i32 range does not fit in 32.
  std::int64_t mid = std::int64_t{info.minimum} + (std::int64_t{info.maximum} - info.minimum) / 2;
  // For a range of 0..255 the midpoint is 127, so a trigger counts as pressed from 128 upward.
  return static_cast<std::int32_t>(mid);
}

std::vector<InputDevice> open_input_devices(Kernel& kernel, const std::string& dir, const Console& console) {
  std::vector<InputDevice> devices;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  // An error opening or stepping through the directory ends the listing quietly. The devices
  // opened so far are kept, and none at all leads to the notice.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const auto& path = it->path();
    if (!ipc::to_valid_utf8(path.filename().native()).starts_with("event")) continue;
    std::string shown = ipc::to_valid_utf8(path.native());
    // Non-blocking from the open on: a FIFO standing in for a device has no writer yet.
    int fd = kernel.open(path.native(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // Kernel calls return the negated errno, so -fd is the error number.
    if (fd < 0) {
      console.warn(fmt::format("input: skip {} ({})", shown, errno_text(-fd)));
      continue;
    }
    InputDevice dev;
    dev.fd = DeviceFd(kernel, fd);
    auto l2 = trigger_threshold(kernel, fd, kAxisL2);
    auto r2 = trigger_threshold(kernel, fd, kAxisR2);
    dev.has_l2 = l2.has_value();
    // A missing axis stores 0 as its threshold, but apply_input_event checks has_l2 and has_r2
    // before it reads a threshold.
    dev.l2_threshold = l2.value_or(0);
    dev.has_r2 = r2.has_value();
    dev.r2_threshold = r2.value_or(0);
    console.line(fmt::format("input: {} (L2 axis {}, R2 axis {})", shown, threshold_text(l2), threshold_text(r2)));
    devices.push_back(std::move(dev));
  }
  if (devices.empty()) console.warn("Notice: no /dev/input/event* nodes, input disabled");
  return devices;
}

std::uint32_t apply_input_event(const InputDevice& device, std::uint16_t type, std::uint16_t code,
                                std::int32_t value, std::uint32_t held) {
  if (type == kEvKey) {
    auto b = button_for_key(code);
    return b ? set_if(held, *b, value != 0) : held;  // 1 press, 2 autorepeat: both held
  }
  // Any type other than a key or an absolute axis, such as the sync markers, leaves the mask
  // unchanged.
  if (type != kEvAbs) return held;
  switch (code) {
    // A trigger counts as pressed only strictly above its threshold.
    case kAxisL2: return device.has_l2 ? set_if(held, Button::L2, value > device.l2_threshold) : held;
    case kAxisR2: return device.has_r2 ? set_if(held, Button::R2, value > device.r2_threshold) : held;
    case kAbsHat0X: return apply_hat(held, value, Button::Left, Button::Right);
    case kAbsHat0Y: return apply_hat(held, value, Button::Up, Button::Down);
    default: return held;
  }
}

std::uint32_t poll_input(Kernel& kernel, const std::vector<InputDevice>& devices, std::uint32_t held) {
  unsigned char buf[kInputRecordSize * kEventsPerRead];
  for (const InputDevice& dev : devices) {
    for (;;) {
      long n = kernel.read(dev.fd.get(), buf, sizeof buf);
      if (n <= 0) break;  // nothing more, would block, or the device is gone
      // Only whole records are decoded, so any trailing bytes short of a full record are dropped.
      // Each read takes at most 32 records.
      for (std::size_t off = 0; off + kInputRecordSize <= static_cast<std::size_t>(n); off += kInputRecordSize) {
        const InputRecord r = decode_input_record(buf + off);
        held = apply_input_event(dev, r.type, r.code, r.value, held);
      }
    }
  }
  return held;
}

}  // namespace quavermix::ui
