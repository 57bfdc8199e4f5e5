// Drawing pictures: plain copies, nearest-neighbour scaling, round and rounded masks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/fb/blend.hpp"
#include "ui/fb/surface.hpp"
#include "ui/fb/thumbnail.hpp"

namespace quavermix::ui {
namespace {

// Checked first by every image draw, so a zero-sized image or one with fewer pixels than
// width*height draws nothing.
bool well_formed(const Thumbnail& image) {
  return image.width > 0 && image.height > 0 && image.pixels.size() >= image.width * image.height;
}

}  // namespace

void Surface::blit_image(const Thumbnail& image, std::int32_t x, std::int32_t y) {
  if (!well_formed(image)) return;
  // Callers place images at non-negative positions; clip the other side too, to be safe.
  const std::int64_t skip_x = std::max<std::int64_t>(-std::int64_t{x}, 0);
  const std::int64_t skip_y = std::max<std::int64_t>(-std::int64_t{y}, 0);
  const std::int64_t x0 = std::int64_t{x} + skip_x, y0 = std::int64_t{y} + skip_y;
  const std::int64_t x1 = std::min<std::int64_t>(static_cast<std::int64_t>(width), std::int64_t{x} + static_cast<std::int64_t>(image.width));
  const std::int64_t y1 = std::min<std::int64_t>(static_cast<std::int64_t>(height), std::int64_t{y} + static_cast<std::int64_t>(image.height));
  if (x0 >= x1 || y0 >= y1) return;
  // The same column span is copied on every row, 4 bytes per packed pixel. The source row is row -
  // y because the image's row 0 sits at surface row y.
  const auto count = static_cast<std::size_t>(x1 - x0);
  for (std::int64_t row = y0; row < y1; ++row) {
    const std::uint32_t* src = image.pixels.data() + static_cast<std::size_t>(row - y) * image.width + static_cast<std::size_t>(skip_x);
    std::memcpy(pixels.data() + static_cast<std::size_t>(row) * width + static_cast<std::size_t>(x0), src, count * 4);
  }
}

// Nearest neighbour: a destination offset o maps to source index dim*o/size, clamped to the last
// index. For a 2-wide image drawn at size 4, offset 2 maps to 2*2/4 = 1.
void Surface::draw_image_scaled(const Thumbnail& image, std::int32_t x, std::int32_t y, std::int32_t size, bool round) {
  if (!well_formed(image) || size <= 0) return;
  const std::int64_t x0 = std::max<std::int64_t>(x, 0);
  const std::int64_t x1 = std::min<std::int64_t>(static_cast<std::int64_t>(width), std::max<std::int64_t>(std::int64_t{x} + size, 0));
  const std::int64_t y0 = std::max<std::int64_t>(y, 0);
  const std::int64_t y1 = std::min<std::int64_t>(static_cast<std::int64_t>(height), std::max<std::int64_t>(std::int64_t{y} + size, 0));
  const auto iw = static_cast<std::int64_t>(image.width), ih = static_cast<std::int64_t>(image.height);
  const float r = static_cast<float>(size) / 2.0f;
  for (std::int64_t row = y0; row < y1; ++row) {
    // row and col never start before y or x, because of the clamping above, so these offsets are
    // non-negative.
    const std::int64_t sy = std::min(ih - 1, ih * (row - y) / size);
    const std::uint32_t* src = image.pixels.data() + sy * iw;
    std::uint32_t* dst = pixels.data() + row * static_cast<std::int64_t>(width);
    for (std::int64_t col = x0; col < x1; ++col) {
      const std::uint32_t c = src[std::min(iw - 1, iw * (col - x) / size)];
      if (!round) {
        dst[col] = c;
        continue;
      }
      // The round mask measures distance from the pixel centre to the square's centre at (r, r);
      // coverage is r + 0.5 - distance, clamped. At size 8, pixel (1,1): px = py = -2.5, distance
      // ≈ 3.54, f ≈ 0.96, coverage 245. Pixels with f = 0 keep the surface's pixel.
      const float px = static_cast<float>(col - x) + 0.5f - r, py = static_cast<float>(row - y) + 0.5f - r;
      const float f = std::clamp(r + 0.5f - std::sqrt(px * px + py * py), 0.0f, 1.0f);
      dst[col] = cover(c, dst[col], coverage(f));
    }
  }
}

void Surface::blit_rounded(const Thumbnail& image, std::int32_t x, std::int32_t y, std::int32_t radius) {
  if (!well_formed(image)) return;
  const auto iw = static_cast<std::int64_t>(image.width), ih = static_cast<std::int64_t>(image.height);
  const std::int64_t r = radius;
  const float rf = static_cast<float>(radius);
  // The visible row and column ranges are computed in image coordinates, so src and dst use the
  // same row and col indices.
  const std::int64_t row0 = std::max<std::int64_t>(0, -std::int64_t{y});
  const std::int64_t row1 = std::min<std::int64_t>(ih, static_cast<std::int64_t>(height) - y);
  const std::int64_t col0 = std::max<std::int64_t>(0, -std::int64_t{x});
  const std::int64_t col1 = std::min<std::int64_t>(iw, static_cast<std::int64_t>(width) - x);
  if (col0 >= col1) return;
  for (std::int64_t row = row0; row < row1; ++row) {
    const std::uint32_t* src = image.pixels.data() + row * iw;
    std::uint32_t* dst = pixels.data() + (y + row) * static_cast<std::int64_t>(width) + x;
    // dv is how deep a row lies in the top or bottom corner band: r down to 1 at the top, 1 up to
    // r at the bottom, and 0 in the middle. Middle rows are copied whole.
    const std::int64_t dv = row < r ? r - row : (row >= ih - r ? row - (ih - r) + 1 : 0);
    if (dv < 1) {
      std::memcpy(dst + col0, src + col0, static_cast<std::size_t>(col1 - col0) * 4);
      continue;
    }
    for (std::int64_t col = col0; col < col1; ++col) {
      // dh is the same depth across columns. A pixel is blended only when it is in both a corner
      // row and a corner column. Coverage is rf + 0.5 minus the distance (dv, dh). For r = 3,
      // image pixel (1,1): dv = dh = 2, f ≈ 0.67, coverage 171; pixel (0,0) gets 0.
      const std::int64_t dh = col < r ? r - col : (col >= iw - r ? col - (iw - r) + 1 : 0);
      if (dh < 1) {
        dst[col] = src[col];
        continue;
      }
      const auto fv = static_cast<float>(dv), fh = static_cast<float>(dh);
      const float f = std::clamp(rf + 0.5f - std::sqrt(fv * fv + fh * fh), 0.0f, 1.0f);
      dst[col] = cover(src[col], dst[col], coverage(f));
    }
  }
}

}  // namespace quavermix::ui
