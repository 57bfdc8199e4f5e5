// The small vector icons of the player controls, built from the fill primitives. Each is
// centred on (cx, cy) with a size s (below 100).
#pragma once

#include <cstdint>

#include "ui/fb/surface.hpp"

namespace quavermix::ui {

void draw_play_icon(Surface& s, std::int32_t cx, std::int32_t cy, std::int32_t size, std::uint32_t colour);
void draw_pause_icon(Surface& s, std::int32_t cx, std::int32_t cy, std::int32_t size, std::uint32_t colour);
void draw_next_icon(Surface& s, std::int32_t cx, std::int32_t cy, std::int32_t size, std::uint32_t colour);
void draw_prev_icon(Surface& s, std::int32_t cx, std::int32_t cy, std::int32_t size, std::uint32_t colour);
void draw_speaker_icon(Surface& s, std::int32_t cx, std::int32_t cy, std::int32_t size, std::uint32_t colour);
void draw_music_note_icon(Surface& s, std::int32_t cx, std::int32_t cy, std::int32_t size, std::uint32_t colour);

}  // namespace quavermix::ui
