// The widget's raster toolkit on its one 540 x 260 canvas: pixels stored blue, green, red,
// alpha; colours given as 0xAABBGGRR. Everything clips pixel by pixel, so callers may draw
// partly or wholly outside the canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "daemon/widget/widget_image.hpp"

namespace quavermix::daemon {

inline constexpr std::int32_t kCanvasWidth = 540;
inline constexpr std::int32_t kCanvasHeight = 260;
inline constexpr std::size_t kCanvasBytes = std::size_t{kCanvasWidth} * kCanvasHeight * 4;

using CanvasView = std::span<std::uint8_t, kCanvasBytes>;

// (C x a + D x (255 - a) + 127) / 255 per byte; the alpha byte blends as a colour of 255.
inline void blend_pixel(CanvasView canvas, std::int32_t x, std::int32_t y, std::uint32_t colour) {
  const std::uint32_t a = colour >> 24;
  if (a == 0 || x < 0 || y < 0 || x >= kCanvasWidth || y >= kCanvasHeight) return;
  std::uint8_t* p = canvas.data() + (static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * kCanvasWidth) * 4;
  const std::uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  if (a == 255) {
    p[0] = static_cast<std::uint8_t>(b);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(r);
    p[3] = 255;
    return;
  }
  const std::uint32_t na = 255 - a;
  p[0] = static_cast<std::uint8_t>((b * a + na * p[0] + 127) / 255);
  p[1] = static_cast<std::uint8_t>((g * a + na * p[1] + 127) / 255);
  p[2] = static_cast<std::uint8_t>((r * a + na * p[2] + 127) / 255);
  p[3] = static_cast<std::uint8_t>((255 * a + na * p[3] + 127) / 255);
}

inline constexpr std::uint32_t rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0xFF000000u | std::uint32_t{b} << 16 | std::uint32_t{g} << 8 | r;
}

void fill_rect(CanvasView canvas, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
               std::uint32_t colour);

// Blends every pixel of `image` with its own alpha, top-left corner at (x, y).
void blit_image(CanvasView canvas, const WidgetImage& image, std::int32_t x, std::int32_t y);

// The cover, opaque, with each corner cut on a quarter circle of radius 10.
void draw_rounded_cover(CanvasView canvas, const WidgetImage& image, std::int32_t x0, std::int32_t y0);

}  // namespace quavermix::daemon
