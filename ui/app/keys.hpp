// The buttons of one frame as the screens read them: held now, held the frame before, and the
// press edges between the two.
#pragma once

#include <cstdint>

#include "ui/platform/device/button.hpp"

namespace quavermix::ui {

struct Keys {
  std::uint32_t held, previous;
  bool pressed(Button b) const { return (held & ~previous & button_bit(b)) != 0; }
};

}  // namespace quavermix::ui
