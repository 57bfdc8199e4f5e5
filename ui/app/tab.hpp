// The five tabs of the ready player, in tab-bar order.
#pragma once

#include <cstdint>

namespace quavermix::ui {

enum class Tab : std::uint8_t { Home = 0, Library = 1, Search = 2, NowPlaying = 3, Settings = 4 };

inline constexpr unsigned kTabCount = 5;

// L1 and R1 move through the tabs with wrap-around.
constexpr Tab previous_tab(Tab t) { return static_cast<Tab>((static_cast<unsigned>(t) + kTabCount - 1) % kTabCount); }
constexpr Tab next_tab(Tab t) { return static_cast<Tab>((static_cast<unsigned>(t) + 1) % kTabCount); }

}  // namespace quavermix::ui
