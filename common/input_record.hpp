// One record of a Linux evdev device (struct input_event of a 64-bit kernel: two time words,
// then type, code and value), read from the raw bytes so no kernel header is needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quavermix {

inline constexpr std::size_t kInputRecordSize = 24;
inline constexpr std::uint16_t kEvKey = 1;  // EV_KEY
inline constexpr std::uint16_t kEvAbs = 3;  // EV_ABS
inline constexpr std::int32_t kKeyAutoRepeat = 2;

struct InputRecord {
  std::uint16_t type = 0;
  std::uint16_t code = 0;
  std::int32_t value = 0;
  bool operator==(const InputRecord&) const = default;
};

// `bytes` holds at least kInputRecordSize bytes.
inline InputRecord decode_input_record(const unsigned char* bytes) {
  InputRecord r;
  std::memcpy(&r.type, bytes + 16, sizeof r.type);
  std::memcpy(&r.code, bytes + 18, sizeof r.code);
  std::memcpy(&r.value, bytes + 20, sizeof r.value);
  return r;
}

}  // namespace quavermix
