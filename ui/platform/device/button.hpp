// The gamepad's buttons as bits of the held mask, and the evdev key codes that drive them. The
// codes are the console's own mapping (A is code 305, which the kernel headers call BTN_EAST),
// so they are written as numbers, not as the kernel's names.
#pragma once

#include <cstdint>
#include <optional>

namespace quavermix::ui {

enum class Button : std::uint8_t {
  A = 0,
  B = 1,
  X = 2,
  Y = 3,
  L1 = 4,
  R1 = 5,
  L2 = 6,
  R2 = 7,
  Select = 8,
  Start = 9,
  Menu = 10,
  Up = 11,
  Down = 12,
  Left = 13,
  Right = 14,
  VolUp = 15,
  VolDown = 16,
};

constexpr std::uint32_t button_bit(Button b) { return 1u << static_cast<unsigned>(b); }

constexpr std::optional<Button> button_for_key(std::uint16_t code) {
  switch (code) {
    case 305: return Button::A;
    case 304: return Button::B;
    case 308: return Button::X;
    case 307: return Button::Y;
    case 310: return Button::L1;
    case 311: return Button::R1;
    case 312: return Button::L2;
    case 313: return Button::R2;
    case 314: return Button::Select;
    case 315: return Button::Start;
    case 316: return Button::Menu;
    case 103: return Button::Up;
    case 108: return Button::Down;
    case 105: return Button::Left;
    case 106: return Button::Right;
    case 115: return Button::VolUp;
    case 114: return Button::VolDown;
    default: return std::nullopt;
  }
}

}  // namespace quavermix::ui
