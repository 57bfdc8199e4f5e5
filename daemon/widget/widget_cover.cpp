/*
 * Decodes a JPEG cover to RGB, box-averages it into a kCoverSide-square opaque RGBA image, and
 * keeps the image of the last decoded path in a cache the caller owns. load_widget_cover reads the
 * file and calls decode_cover_jpeg, which hands the decoded pixels to scale_cover. A failed read
 * or decode leaves the cache empty, so the next call tries the file again.
 */
#include "daemon/widget/widget_cover.hpp"

#include <algorithm>

#include "common/files.hpp"
#include "common/jpeg_rgb.hpp"

namespace quavermix::daemon {

WidgetImage scale_cover(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height) {
  WidgetImage out;
  out.width = out.height = kCoverSide;
  out.pixels.resize(std::size_t{kCoverSide} * kCoverSide * 4);
  const std::uint64_t W = width, H = height;
  std::uint8_t* o = out.pixels.data();
  for (std::uint64_t y = 0; y < kCoverSide; ++y) {
    // Output row y averages source rows y0 up to y1. The max with y0 + 1 keeps at least one row
    // when the source is smaller than the output, and the min keeps it inside H. For example, H =
    // 48 gives y = 0 rows 0..1, while H = 300 gives y = 0 rows 0..3.
    const std::uint64_t y0 = y * H / kCoverSide;
    const std::uint64_t y1 = std::min(H, std::max((y + 1) * H / kCoverSide, y0 + 1));
    for (std::uint64_t x = 0; x < kCoverSide; ++x, o += 4) {
      const std::uint64_t x0 = x * W / kCoverSide;
      const std::uint64_t x1 = std::min(W, std::max((x + 1) * W / kCoverSide, x0 + 1));
      std::uint64_t r = 0, g = 0, b = 0;
      for (std::uint64_t sy = y0; sy < y1; ++sy) {
        const std::uint8_t* p = rgb + (sy * W + x0) * 3;
        for (std::uint64_t sx = x0; sx < x1; ++sx, p += 3) r += p[0], g += p[1], b += p[2];
      }
      // With a zero width or height the loops read nothing and n is forced to 1, so the result is
      // black, never a division by zero.
      const std::uint64_t n = std::max<std::uint64_t>((y1 - y0) * (x1 - x0), 1);
      o[0] = static_cast<std::uint8_t>(r / n);
      o[1] = static_cast<std::uint8_t>(g / n);
      o[2] = static_cast<std::uint8_t>(b / n);
      o[3] = 255;
    }
  }
  return out;
}

std::optional<WidgetImage> decode_cover_jpeg(std::string_view bytes) {
  auto image = decode_jpeg_rgb(bytes);
  if (!image) return std::nullopt;
  return scale_cover(image->rgb.data(), image->width, image->height);
}

const WidgetImage* load_widget_cover(std::optional<CoverCache>& cache, const std::optional<std::string>& cover_path) {
  if (!cover_path) {
    cache.reset();
    return nullptr;
  }
  // A matching path returns the cached image without reading the file again, so new bytes written
  // under the same path are not picked up.
  if (cache && cache->path == *cover_path) return &cache->image;
  // The cache is dropped before reading, so a failure leaves nothing cached. Any pointer returned
  // earlier is valid only until the cache changes.
  cache.reset();
  auto bytes = read_file(*cover_path);
  if (!bytes) return nullptr;
  auto image = decode_cover_jpeg(*bytes);
  if (!image) return nullptr;
  cache.emplace(CoverCache{*cover_path, std::move(*image)});
  return &cache->image;
}

}  // namespace quavermix::daemon
