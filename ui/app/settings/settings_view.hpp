// The Settings tab on screen: each item's label and whether it is the choice in effect now, and
// the four groups with their titles, scrolled so that the cursor's row stays above the mini
// player.
#pragma once

#include <optional>
#include <string>

#include "ipc/messages.hpp"
#include "ui/app/painter.hpp"
#include "ui/app/settings/settings_items.hpp"
#include "ui/app/settings/settings_screen.hpp"
#include "ui/text/ui_text.hpp"

namespace quavermix::ui {

// The label of an item; the current sleep-timer row also shows the time left.
std::string setting_label(const SettingItem& item, const std::optional<ipc::State>& state, Lang lang,
                          bool current);
bool setting_is_current(const SettingItem& item, const std::optional<ipc::State>& state, Lang lang);

void draw_settings_content(Painter& p, const SettingsScreen& screen, const std::optional<ipc::State>& state);

}  // namespace quavermix::ui
