// The launcher's key words turned into the widget's focus changes and button presses.
#pragma once

#include <cstdint>
#include <string_view>

#include "daemon/widget/home_widget.hpp"

namespace quavermix::daemon {

// 0-4 are the buttons in the order they are drawn.
enum class WidgetKeyResult : std::uint8_t {
  PlayOrder = 0,
  Previous = 1,
  PlayPause = 2,
  Next = 3,
  Like = 4,
  Ignored = 5,
  Redraw = 6,
  FocusGained = 7,
};

// Updates `focused` and `focus_index` for one word.
WidgetKeyResult handle_widget_key(HomeWidget& widget, std::string_view word);

}  // namespace quavermix::daemon
