/*
 * Implements the clipped drawing calls on top of blend_pixel, which does each bounds check and
 * alpha blend.
 */
#include "daemon/widget/raster.hpp"

#include <algorithm>

namespace quavermix::daemon {

void fill_rect(CanvasView canvas, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
               std::uint32_t colour) {
  // Sums are taken in 64 bits so x + w cannot wrap. For example, x = 530, w = 20 draws only
  // columns 530 to 539.
  const std::uint64_t y_end = std::min<std::uint64_t>(std::uint64_t{y} + h, kCanvasHeight);
  const std::uint64_t x_end = std::min<std::uint64_t>(std::uint64_t{x} + w, kCanvasWidth);
  for (std::uint64_t row = y; row < y_end; ++row)
    for (std::uint64_t col = x; col < x_end; ++col)
      blend_pixel(canvas, static_cast<std::int32_t>(col), static_cast<std::int32_t>(row), colour);
}

void blit_image(CanvasView canvas, const WidgetImage& image, std::int32_t x, std::int32_t y) {
  const std::uint8_t* px = image.pixels.data();
  for (std::uint32_t i = 0; i < image.height; ++i) {
    const std::int64_t cy = std::int64_t{y} + i;
    // The source pointer still advances over clipped rows and pixels, so it stays on row i, column
    // j.
    if (cy < 0 || cy >= kCanvasHeight) {
      px += std::size_t{image.width} * 4;
      continue;
    }
    for (std::uint32_t j = 0; j < image.width; ++j, px += 4) {
      const std::int64_t cx = std::int64_t{x} + j;
      if (cx < 0 || cx >= kCanvasWidth) continue;
      // Image bytes are R, G, B, A, packed as 0xAABBGGRR: opaque red (255, 0, 0, 255) becomes
      // 0xFF0000FF.
      const std::uint32_t colour = std::uint32_t{px[3]} << 24 | std::uint32_t{px[2]} << 16 |
                                   std::uint32_t{px[1]} << 8 | px[0];
      blend_pixel(canvas, static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy), colour);
    }
  }
}

void draw_rounded_cover(CanvasView canvas, const WidgetImage& image, std::int32_t x0, std::int32_t y0) {
  const std::int64_t w = image.width, h = image.height;
  for (std::int64_t i = 0; i < h; ++i) {
    // g and k measure how far row i and column j reach into a 10-pixel corner band, from 10 at the
    // edge to 1 inside. At g = k = 10 the sum is 200 > 100, so the pixel is cut; at g = k = 7 it
    // is 98, so the pixel is kept.
    const std::int64_t g = i < 10 ? 10 - i : i >= h - 10 ? i + 11 - h : 0;
    for (std::int64_t j = 0; j < w; ++j) {
      const std::int64_t k = j < 10 ? 10 - j : j >= w - 10 ? j + 11 - w : 0;
      if (g != 0 && k != 0 && g * g + k * k > 100) continue;
      const std::uint8_t* p = image.pixels.data() + static_cast<std::size_t>(i * w + j) * 4;
      blend_pixel(canvas, static_cast<std::int32_t>(x0 + j), static_cast<std::int32_t>(y0 + i), rgb(p[0], p[1], p[2]));
    }
  }
}

}  // namespace quavermix::daemon
