/*
 * Crops the centred square of side s = min(width, height) and splits it into n × n blocks with
 * edges at ox + s·k/n, then averages each block. For each output row it adds every column's block
 * into per-column totals, then divides. The result starts all black, which is what a zero width or
 * height returns.
 */
#include "ui/cover/crop_scale.hpp"

#include <algorithm>
#include <vector>

namespace quavermix::ui {

Thumbnail crop_scale_square(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height, std::uint32_t n,
                            PixelFormat format) {
  Thumbnail out;
  out.width = out.height = n;
  out.pixels.assign(std::size_t{n} * n, format.pack(0, 0, 0));
  if (width == 0 || height == 0 || n == 0) return out;
  const std::uint64_t s = std::min(width, height);
  const std::uint64_t ox = (width - s) / 2, oy = (height - s) / 2;
  // Block edges along one axis: [start[k], end[k]) for output index k.
  std::vector<std::uint32_t> x0(n), x1(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    x0[k] = static_cast<std::uint32_t>(ox + s * k / n);
    // The max keeps every block at least one pixel wide when enlarging: for 100 → 150, k = 0 would
    // end at 100/150 = 0, so it becomes [0, 1). For 640 → 150, s = 480 and ox = 80, so column 4
    // covers [92, 96).
    x1[k] = static_cast<std::uint32_t>(std::max<std::uint64_t>(ox + s * (k + 1) / n, x0[k] + 1));
  }
  // Per output column: red, green and blue sums of the current output row's block.
  std::vector<std::uint32_t> sums(std::size_t{n} * 3);
  const std::size_t stride = std::size_t{width} * 3;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint64_t y0 = oy + s * i / n;
    const std::uint64_t y1 = std::max<std::uint64_t>(oy + s * (i + 1) / n, y0 + 1);
    std::fill(sums.begin(), sums.end(), 0u);
    for (std::uint64_t y = y0; y < y1; ++y) {
      const std::uint8_t* row = rgb + y * stride;
      std::uint32_t* acc = sums.data();
      for (std::uint32_t k = 0; k < n; ++k, acc += 3) {
        std::uint32_t r = 0, g = 0, b = 0;
        for (const std::uint8_t *p = row + std::size_t{x0[k]} * 3, *e = row + std::size_t{x1[k]} * 3; p != e; p += 3)
          r += p[0], g += p[1], b += p[2];
        acc[0] += r, acc[1] += g, acc[2] += b;
      }
    }
    std::uint32_t* dst = out.pixels.data() + std::size_t{i} * n;
    const std::uint32_t rows = static_cast<std::uint32_t>(y1 - y0);
    for (std::uint32_t k = 0; k < n; ++k) {
      // Never zero, because each block is at least one row and one column; the division truncates.
      const std::uint32_t count = rows * (x1[k] - x0[k]);
      const std::uint32_t* acc = sums.data() + std::size_t{k} * 3;
      dst[k] = format.pack(static_cast<std::uint8_t>(acc[0] / count), static_cast<std::uint8_t>(acc[1] / count),
                           static_cast<std::uint8_t>(acc[2] / count));
    }
  }
  return out;
}

}  // namespace quavermix::ui
