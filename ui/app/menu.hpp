// The menu over every screen: its entries in the order shown, and which one is selected.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quavermix::ui {

enum class MenuEntry : std::uint8_t { ExitKeepPlaying = 0, StopAndExit = 1, Settings = 2, Back = 3 };

inline constexpr std::size_t kMenuEntries = 4;

struct Menu {
  bool open = false;
  MenuEntry entry = MenuEntry::ExitKeepPlaying;
};

}  // namespace quavermix::ui
