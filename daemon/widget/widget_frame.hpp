// One frame of the HOME widget, drawn whole from the player State: the no-track frame (title,
// hint, press-A line) or the track frame (cover, title, artists, progress, times), and the five
// buttons with the key focus. It reaches the canvas file only when a byte changed, so an
// unchanged screen costs one comparison and no write.
#pragma once

#include <cstdint>
#include <string>

#include "daemon/base/state_watch.hpp"
#include "daemon/widget/home_widget.hpp"
#include "ipc/messages.hpp"

namespace quavermix::daemon {

// "mm:ss", both at least two digits; minutes are not capped.
std::string format_mm_ss(std::uint32_t ms);

// The skin icon name of button `i` ("btn-pause-f") for this state and focus.
std::string button_icon_name(const HomeWidget& widget, const ipc::State& state, std::uint32_t i);

// Paints the frame into `widget.canvas`; `now_ms` is the wall clock the position is taken at.
void compose_widget_frame(HomeWidget& widget, const ipc::State& state, std::uint64_t now_ms);

// Writes the canvas whole at offset 0 when it differs from the last written frame, while fewer
// than 5 writes in a row have failed.
void write_widget_frame(HomeWidget& widget);

void draw_widget(HomeWidget& widget, const ipc::State& state, std::uint64_t now_ms);
// The live state, read under the watch's read lock, at the current time.
void draw_widget(HomeWidget& widget, const StateWatch& state);

// At shutdown: the idle frame with the message "Đã tắt nhạc".
void draw_final_widget_frame(std::optional<HomeWidget>& widget);

}  // namespace quavermix::daemon
