// How a colour is packed into one 32-bit pixel of the display. The back-end fixes it at start-up;
// everything drawn afterwards is packed this way, so presenting is a plain copy.
#pragma once

#include <cstdint>

namespace quavermix::ui {

struct PixelFormat {
  std::uint32_t red_shift = 16;
  std::uint32_t green_shift = 8;
  std::uint32_t blue_shift = 0;
  std::uint32_t alpha_mask = 0xFF000000;

  constexpr std::uint32_t pack(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    return alpha_mask | std::uint32_t{r} << red_shift | std::uint32_t{g} << green_shift |
           std::uint32_t{b} << blue_shift;
  }

  bool operator==(const PixelFormat&) const = default;
};

// Red in bits 16-23, blue in bits 0-7: DRM, headless, and most framebuffers.
inline constexpr PixelFormat kFormatXrgb{16, 8, 0, 0xFF000000};
// Red in bits 0-7, blue in bits 16-23: framebuffers that say so.
inline constexpr PixelFormat kFormatXbgr{0, 8, 16, 0xFF000000};

}  // namespace quavermix::ui
