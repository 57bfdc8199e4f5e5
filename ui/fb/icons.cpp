/*
 * Draws the player-control icons onto a Surface, each centred on (cx, cy) and scaled by size,
 * using only the Surface fill and line primitives. Triangles get float coordinates, while bars and
 * squares are integer rectangles whose widths come from integer division. Some widths pass through
 * wrap8 first, which keeps only the low eight bits of the product. An icon is a short sequence of
 * independent draw calls, and later calls simply paint over earlier ones.
 */
#include "ui/fb/icons.hpp"

namespace quavermix::ui {
namespace {

// The icon sizes were bytes originally; these products wrap the same way so the shapes match.
std::int32_t wrap8(std::int32_t v) { return v & 0xFF; }

}  // namespace

// The left edge is vertical at x - 0.8z and spans 2z. The tip sits at x + z, so the shape is
// slightly offset to the right of cx.
void draw_play_icon(Surface& s, std::int32_t cx, std::int32_t cy, std::int32_t size, std::uint32_t colour) {
  const float x = static_cast<float>(cx), y = static_cast<float>(cy), z = static_cast<float>(size);
  s.fill_triangle(x - 0.8f * z, y - z, x - 0.8f * z, y + z, x + z, y, colour);
}

// Bar width is wrap8(2*size)/5; for size 7 that is 14 / 5 = 2. The left bar starts at cx -
// 3*size/4 (20 - 5 = 15), and the right bar ends at cx + 3*size/4, so it starts bw earlier (25 - 2
// = 23). Both bars are 2*size tall.
void draw_pause_icon(Surface& s, std::int32_t cx, std::int32_t cy, std::int32_t size, std::uint32_t colour) {
  const std::int32_t bw = wrap8(2 * size) / 5;
  s.fill_rect(cx - (3 * size) / 4, cy - size, bw, 2 * size, colour);
  s.fill_rect(cx + (3 * size) / 4 - bw, cy - size, bw, 2 * size, colour);
}

// The triangle tip ends at x + 0.6z. The bar's left edge is at cx + wrap8(6*size)/10 and it is
// size/4 wide. For size 9: 54 / 10 = 5, width 2. For size 50, 300 wraps to 44, giving 4 rather
// than 30.
void draw_next_icon(Surface& s, std::int32_t cx, std::int32_t cy, std::int32_t size, std::uint32_t colour) {
  const float x = static_cast<float>(cx), y = static_cast<float>(cy), z = static_cast<float>(size);
  s.fill_triangle(x - z, y - z, x - z, y + z, x + 0.6f * z, y, colour);
  s.fill_rect(cx + wrap8(6 * size) / 10, cy - size, size / 4, 2 * size, colour);
}

// Mirror of the next icon. The bar's right edge is at cx - wrap8(6*size)/10, and the bar extends
// size/4 further left from there.
void draw_prev_icon(Surface& s, std::int32_t cx, std::int32_t cy, std::int32_t size, std::uint32_t colour) {
  const float x = static_cast<float>(cx), y = static_cast<float>(cy), z = static_cast<float>(size);
  s.fill_triangle(x + z, y - z, x + z, y + z, x - 0.6f * z, y, colour);
  s.fill_rect(cx - wrap8(6 * size) / 10 - size / 4, cy - size, size / 4, 2 * size, colour);
}

// The square's top is a fixed 2 pixels above cy, whatever the size. Two triangles sharing the
// diagonal from (x-0.5z, y-0.35z) to (x+0.3z, y+z) form the cone, and the 1.6-wide vertical line
// to the right of it is the sound wave.
void draw_speaker_icon(Surface& s, std::int32_t cx, std::int32_t cy, std::int32_t size, std::uint32_t colour) {
  const float x = static_cast<float>(cx), y = static_cast<float>(cy), z = static_cast<float>(size);
  const std::int32_t bw = wrap8(2 * size) / 3;
  s.fill_rect(cx - size, cy - 2, bw, bw, colour);
  s.fill_triangle(x - 0.5f * z, y - 0.35f * z, x + 0.3f * z, y - z, x + 0.3f * z, y + z, colour);
  s.fill_triangle(x - 0.5f * z, y - 0.35f * z, x + 0.3f * z, y + z, x - 0.5f * z, y + 0.35f * z, colour);
  s.draw_line(x + 0.7f * z, y - 0.4f * z, x + 0.7f * z, y + 0.4f * z, 1.6f, colour);
}

// The note head is a circle of radius wrap8(size)/3, centred e left of cx and size/2 below cy. The
// 4-pixel stem rises from there to cy - size, and a 4-thick line from the stem top forms the flag.
void draw_music_note_icon(Surface& s, std::int32_t cx, std::int32_t cy, std::int32_t size, std::uint32_t colour) {
  const float x = static_cast<float>(cx), y = static_cast<float>(cy), z = static_cast<float>(size);
  const std::int32_t e = wrap8(size) / 3;
  s.fill_circle(cx - e, cy + size / 2, e, colour);
  s.fill_rect(cx - 2, cy - size, 4, size + size / 2, colour);
  s.draw_line(x, y - z, x + 0.6f * z, y - 0.6f * z, 4.0f, colour);
}

}  // namespace quavermix::ui
