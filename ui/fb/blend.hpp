// The one blend rule of every anti-aliased primitive: integer arithmetic on the three colour
// bytes at bits 0, 8 and 16, so it works for any of the display's pixel formats.
#pragma once

#include <cstdint>

namespace quavermix::ui {

// (C*a + D*(255-a) + 127) / 255 per byte, top byte 0xFF.
constexpr std::uint32_t blend(std::uint32_t c, std::uint32_t d, std::uint32_t a) {
  std::uint32_t out = 0xFF000000;
  for (std::uint32_t shift = 0; shift <= 16; shift += 8) {
    std::uint32_t cb = (c >> shift) & 0xFF, db = (d >> shift) & 0xFF;
    out |= ((cb * a + db * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

// The pixel after drawing `c` over `d` with coverage `a`: full coverage writes `c` as packed,
// none keeps `d`.
constexpr std::uint32_t cover(std::uint32_t c, std::uint32_t d, std::uint32_t a) {
  if (a >= 255) return c;
  if (a == 0) return d;
  return blend(c, d, a);
}

// Coverage byte of a fraction: truncated towards zero, negative (and NaN) gives 0.
constexpr std::uint32_t coverage(float f) {
  if (!(f > 0.0f)) return 0;
  if (f >= 1.0f) return 255;
  return static_cast<std::uint32_t>(f * 255.0f);
}

}  // namespace quavermix::ui
