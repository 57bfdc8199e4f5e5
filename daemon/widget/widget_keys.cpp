/*
 * Turns launcher key words into focus changes on a HomeWidget. "enable" and "disable" set the
 * focus, and any key while unfocused only takes the focus, on play/pause. left and right move
 * between 0 and kWidgetButtons - 1 and stop at the ends. key_a returns the focused index as the
 * matching button result.
 */
#include "daemon/widget/widget_keys.hpp"

namespace quavermix::daemon {
namespace {

constexpr std::uint32_t kPlayPauseButton = 2;

WidgetKeyResult take_focus(HomeWidget& w) {
  w.focused = true;
  w.focus_index = kPlayPauseButton;
  return WidgetKeyResult::FocusGained;
}

}  // namespace

WidgetKeyResult handle_widget_key(HomeWidget& w, std::string_view word) {
  if (word == "enable") return take_focus(w);
  if (word == "disable") {
    w.focused = false;
    return WidgetKeyResult::Redraw;
  }
  const bool key = word == "key_a" || word == "left" || word == "right" || word == "up" || word == "down";
  if (!key) return WidgetKeyResult::Ignored;
  // Any key while the OSD has not handed us the focus only takes it.
  if (!w.focused) return take_focus(w);
  // This relies on the button results 0-4 being equal to the button indices.
  if (word == "key_a") return static_cast<WidgetKeyResult>(w.focus_index);
  if (word == "left") {
    if (w.focus_index > 0) --w.focus_index;
    return WidgetKeyResult::Redraw;
  }
  if (word == "right") {
    if (w.focus_index < kWidgetButtons - 1) ++w.focus_index;
    return WidgetKeyResult::Redraw;
  }
  return WidgetKeyResult::Ignored;  // up, down
}

}  // namespace quavermix::daemon
