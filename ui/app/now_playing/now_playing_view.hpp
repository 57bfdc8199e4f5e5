// The Now playing tab: cover, device, title, progress, the play-order buttons, the controls and
// the volume; and the queue overlay drawn over it (the footer's hints included).
#pragma once

#include <cstdint>
#include <optional>

#include "ipc/messages.hpp"
#include "ui/app/now_playing/now_playing_screen.hpp"
#include "ui/app/painter.hpp"

namespace quavermix::ui {

void draw_now_playing_content(Painter& p, const NowPlayingScreen& screen, const std::optional<ipc::State>& state,
                              std::uint64_t now_ms);
void draw_queue_overlay(Painter& p, const NowPlayingScreen& screen, const std::optional<ipc::State>& state);

}  // namespace quavermix::ui
