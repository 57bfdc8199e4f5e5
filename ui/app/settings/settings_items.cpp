/*
 * Builds the Settings list in group order (outputs, qualities, sleep timers, languages), which
 * matches the variant's alternative order so SettingItem::group() can cast the index. Without a
 * state, only the automatic output appears in the first group.
 */
#include "ui/app/settings/settings_items.hpp"

namespace quavermix::ui {

std::vector<SettingItem> settings_items(const std::optional<ipc::State>& state) {
  using S = SettingItem;
  std::vector<SettingItem> items;
  items.push_back({S::OutputDevice{}});
  if (state) {
    for (const auto& out : state->available_outputs) items.push_back({S::OutputDevice{out.id}});
  }
  for (auto q : {ipc::Quality::Normal, ipc::Quality::High, ipc::Quality::VeryHigh}) items.push_back({S::Quality{q}});
  items.push_back({S::SleepTimer{}});
  for (std::uint32_t m : {15u, 30u, 45u, 60u}) items.push_back({S::SleepTimer{m}});
  for (Lang l : {Lang::Vi, Lang::En}) items.push_back({S::Language{l}});
  return items;
}

}  // namespace quavermix::ui
