// The Settings tab's part of the App: moving through the list and applying an item.
#include "ui/app/app.hpp"

namespace quavermix::ui {

void App::handle_settings(const Keys& keys) {
  const auto items = settings_items(state);
  const std::size_t n = items.size();
  if (key_repeat(keys.held, keys.previous, Button::Up)) settings_cursor = wrap_index(settings_cursor, -1, n);
  if (key_repeat(keys.held, keys.previous, Button::Down)) settings_cursor = wrap_index(settings_cursor, 1, n);
  // The cursor is not clamped when the output list shrinks; out of range it applies nothing.
  if (keys.pressed(Button::A) && settings_cursor < n) apply_setting(items[settings_cursor]);
  if (keys.pressed(Button::B)) tab = Tab::NowPlaying;
}

void App::apply_setting(const SettingItem& item) {
  using C = ipc::Command;
  using S = SettingItem;
  const auto confirm = [this](const C& command) {
    // The toast says the command went out, so it shows only when it was written.
    if (send_command(command)) show_toast(TextId::ToastApplied);
  };
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, S::OutputDevice>) {
          confirm(C{C::SetOutputDevice{v.id}});
        } else if constexpr (std::is_same_v<T, S::Quality>) {
          confirm(C{C::SetQuality{v.quality}});
        } else if constexpr (std::is_same_v<T, S::SleepTimer>) {
          confirm(C{C::SetSleepTimer{v.minutes}});
        } else {
          lang = v.lang;
        }
      },
      item.value);
}

}  // namespace quavermix::ui
