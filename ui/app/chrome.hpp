// The fixed parts of every frame: the header with the title or the tab bar, the status bar,
// the footer with its button hints, the mini player and the toast, at the fixed 1280 × 720
// layout.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ipc/messages.hpp"
#include "ui/app/painter.hpp"
#include "ui/app/status_info.hpp"
#include "ui/app/tab.hpp"
#include "ui/fb/thumbnail.hpp"

namespace quavermix::ui {

// One footer hint: a chip with the button's label and the text of what it does.
struct HintItem {
  std::string_view label;
  bool round;
  TextId text_id;
};

namespace hints {
extern const std::span<const HintItem> kStartup;
extern const std::span<const HintItem> kHome;
extern const std::span<const HintItem> kLibrary;
extern const std::span<const HintItem> kSearch;
extern const std::span<const HintItem> kNowPlaying;
extern const std::span<const HintItem> kSettings;
extern const std::span<const HintItem> kQueueWithRows;
extern const std::span<const HintItem> kQueueEmpty;
extern const std::span<const HintItem> kMenu;
}  // namespace hints

inline constexpr std::int32_t kHeaderHeight = 56;

void draw_header(Painter& p, const StatusInfo& status);
void draw_tab_bar(Painter& p, Tab current, const StatusInfo& status);
void draw_status_bar(Painter& p, const StatusInfo& status);
// Returns the chip's width.
std::int32_t draw_hint_chip(Painter& p, std::string_view label, bool round, std::int32_t x, std::int32_t cy);
void draw_footer(Painter& p, std::span<const HintItem> items);
// `thumbnail` is the 48-pixel now-playing cover when there is one; `now_ms` the wall clock.
void draw_mini_player(Painter& p, const std::optional<ipc::State>& state, const Thumbnail* thumbnail,
                      std::uint64_t now_ms);
void draw_toast(Painter& p, std::string_view text);

}  // namespace quavermix::ui
