// Fills: rectangles, the overlay darkening, rounded rectangles and circles.
#include <algorithm>
#include <cmath>

#include "ui/fb/blend.hpp"
#include "ui/fb/surface.hpp"

namespace quavermix::ui {

// Bounds are tested in 64-bit signed arithmetic, so negative or far-off coordinates are dropped
// before the conversion to size_t. cover then keeps the pixel for a == 0 and writes colour
// unchanged for a >= 255.
void Surface::plot(std::int64_t x, std::int64_t y, std::uint32_t colour, std::uint32_t a) {
  if (x < 0 || y < 0 || x >= static_cast<std::int64_t>(width) || y >= static_cast<std::int64_t>(height)) return;
  std::uint32_t& d = at(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
  d = cover(colour, d, a);
}

// Ends are computed in 64 bits, so x + w cannot overflow. Clamping the end at 0 and the start at 0
// turns negative widths and fully off-screen spans into x0 >= x1. For example, x = -2, w = 4
// covers columns 0 and 1.
void Surface::fill_rect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t colour) {
  const std::int64_t x0 = std::max<std::int64_t>(x, 0);
  const std::int64_t x1 = std::min<std::int64_t>(static_cast<std::int64_t>(width), std::max<std::int64_t>(std::int64_t{x} + w, 0));
  const std::int64_t y0 = std::max<std::int64_t>(y, 0);
  const std::int64_t y1 = std::min<std::int64_t>(static_cast<std::int64_t>(height), std::max<std::int64_t>(std::int64_t{y} + h, 0));
  if (x0 >= x1 || y0 >= y1) return;
  for (std::int64_t row = y0; row < y1; ++row) {
    auto begin = pixels.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::int64_t>(width));
    std::fill(begin + x0, begin + x1, colour);
  }
}

// Each byte becomes (old*71 + colour*184 + 127) / 255; 71 + 184 = 255, so a solid colour maps to
// itself. Only the top-left 1280x680 region is touched, capped to the surface size. The result's
// top byte is always 0xFF, and the colour's own top byte is ignored.
void Surface::dim(std::uint32_t colour) {
  const std::size_t rows = std::min<std::size_t>(height, 680);
  const std::size_t cols = std::min<std::size_t>(width, 1280);
  const std::uint32_t c0 = colour & 0xFF, c1 = (colour >> 8) & 0xFF, c2 = (colour >> 16) & 0xFF;
  for (std::size_t row = 0; row < rows; ++row) {
    std::uint32_t* p = pixels.data() + row * width;
    for (std::size_t col = 0; col < cols; ++col) {
      const std::uint32_t d = p[col];
      p[col] = 0xFF000000 | (((d & 0xFF) * 71 + c0 * 184 + 127) / 255) |
               ((((d >> 8) & 0xFF) * 71 + c1 * 184 + 127) / 255) << 8 |
               ((((d >> 16) & 0xFF) * 71 + c2 * 184 + 127) / 255) << 16;
    }
  }
}

void Surface::fill_round_rect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t radius,
                              std::uint32_t colour) {
  // The radius is capped at half the shorter side, so h - 2r below is never negative. A radius
  // under 1 (including negative or zero-sized rectangles) falls back to a plain fill.
  const std::int32_t r = std::min({radius, w / 2, h / 2});
  if (r < 1) {
    fill_rect(x, y, w, h, colour);
    return;
  }
  fill_rect(x, y + r, w, h - 2 * r, colour);
  const float rf = static_cast<float>(r);
  // Row m of the top band, mirrored to row h-1-m at the bottom. dy is the distance from the arc
  // centre to the row's pixel centre, and inset is where the arc meets that row. Columns from k =
  // ceil(inset) inward are filled solid, and column k-1 gets the fraction k - inset. For r = 11, m
  // = 10: dy = 0.5, inset ≈ 0.011, k = 1, coverage 252.
  for (std::int32_t m = 0; m < r; ++m) {
    const float dy = rf - static_cast<float>(m) - 0.5f;
    const float inset = rf - std::sqrt(std::max(rf * rf - dy * dy, 0.0f));
    const auto k = static_cast<std::int32_t>(std::ceil(inset));
    const std::uint32_t a = coverage(static_cast<float>(k) - inset);
    for (const std::int64_t row : {std::int64_t{y} + m, std::int64_t{y} + h - 1 - m}) {
      // The bottom row is computed in 64 bits; a row outside int32 range could not be passed to
      // fill_rect and is off-screen anyway.
      if (row < INT32_MIN || row > INT32_MAX) continue;
      fill_rect(x + k, static_cast<std::int32_t>(row), w - 2 * k, 1, colour);
      if (k >= 1) {
        plot(std::int64_t{x} + k - 1, row, colour, a);
        plot(std::int64_t{x} + w - k, row, colour, a);
      }
    }
  }
}

void Surface::fill_circle(std::int32_t cx, std::int32_t cy, std::int32_t r, std::uint32_t colour) {
  // A square of side 2r with radius r, so the disc spans columns cx-r to cx+r-1 and the same rows,
  // centred on a pixel corner.
  fill_round_rect(cx - r, cy - r, 2 * r, 2 * r, r, colour);
}

}  // namespace quavermix::ui
