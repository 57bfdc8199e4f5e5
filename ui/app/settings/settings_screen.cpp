/*
 * Turns key presses on the Settings tab into cursor moves and applied settings. The list is
 * rebuilt from app.state on each call, so the item under the cursor follows the outputs the player
 * reports right now.
 */
#include "ui/app/settings/settings_screen.hpp"

#include "ui/app/app.hpp"
#include "ui/app/settings/settings_items.hpp"

namespace quavermix::ui {
namespace {

void apply_setting(App& app, const SettingItem& item) {
  using C = ipc::Command;
  using S = SettingItem;
  const auto confirm = [&app](const C& command) {
    // The toast says the command went out, so it shows only when it was written.
    if (app.send_command(command)) app.show_toast(TextId::ToastApplied);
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
          // The language is held by the UI alone: no command is sent and no toast is shown.
          app.lang = v.lang;
        }
      },
      item.value);
}

}  // namespace

void SettingsScreen::handle_keys(App& app, const Keys& keys) {
  const auto items = settings_items(app.state);
  const std::size_t n = items.size();
  if (app.key_repeat(keys, Button::Up)) cursor = wrap_index(cursor, -1, n);
  if (app.key_repeat(keys, Button::Down)) cursor = wrap_index(cursor, 1, n);
  // The bound check matters because the cursor can be left past the end after the output list
  // shrinks.
  if (keys.pressed(Button::A) && cursor < n) apply_setting(app, items[cursor]);
  if (keys.pressed(Button::B)) app.tab = Tab::NowPlaying;
}

}  // namespace quavermix::ui
