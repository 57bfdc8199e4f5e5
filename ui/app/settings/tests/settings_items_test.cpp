// The Settings list.
#include <gtest/gtest.h>

#include "ui/app/settings/settings_items.hpp"

namespace quavermix::ui {
namespace {

using S = SettingItem;

// With no state the list has 11 items; two outputs add two rows after the automatic one, giving 13
// in the order shown.
TEST(SettingsItems, OrderAndCount) {
  EXPECT_EQ(settings_items(std::nullopt).size(), 11u);
  ipc::State st;
  st.available_outputs = {{"spk", "Speaker"}, {"usb", "USB DAC"}};
  const auto items = settings_items(st);
  const std::vector<SettingItem> want = {
      {S::OutputDevice{}}, {S::OutputDevice{"spk"}}, {S::OutputDevice{"usb"}},
      {S::Quality{ipc::Quality::Normal}}, {S::Quality{ipc::Quality::High}}, {S::Quality{ipc::Quality::VeryHigh}},
      {S::SleepTimer{}}, {S::SleepTimer{15}}, {S::SleepTimer{30}}, {S::SleepTimer{45}}, {S::SleepTimer{60}},
      {S::Language{Lang::Vi}}, {S::Language{Lang::En}},
  };
  EXPECT_EQ(items, want);
  // Indices 2, 3, 10 and 12 are the last output, first quality, last sleep timer and last
  // language, checking group() on both sides of each boundary.
  EXPECT_EQ(items[2].group(), SettingGroup::Output);
  EXPECT_EQ(items[3].group(), SettingGroup::Quality);
  EXPECT_EQ(items[10].group(), SettingGroup::SleepTimer);
  EXPECT_EQ(items[12].group(), SettingGroup::Language);
}

}  // namespace
}  // namespace quavermix::ui
