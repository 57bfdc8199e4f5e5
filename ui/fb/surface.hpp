// The frame the UI draws into each frame, and the pixel format its colours are packed in.
// Pixels are 32-bit packed colours, row-major, stride exactly `width`. Every primitive clips
// to the surface and touches nothing outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quavermix::ui {

struct Thumbnail;

// Where red, green and blue sit in a 32-bit pixel; the display decides. Blending works on the
// bytes at bits 0, 8 and 16 whatever they mean, so only packing needs this.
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

// DRM, headless and most framebuffers.
inline constexpr PixelFormat kFormatRgb{16, 8, 0, 0xFF000000};
// A framebuffer whose red is at offset 0 and blue at 16.
inline constexpr PixelFormat kFormatBgr{0, 8, 16, 0xFF000000};

struct Surface {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint32_t> pixels;  // width * height, zero-filled at start

  Surface() = default;
  Surface(std::size_t w, std::size_t h) : width(w), height(h), pixels(w * h, 0) {}

  std::uint32_t& at(std::size_t x, std::size_t y) { return pixels[y * width + x]; }
  std::uint32_t at(std::size_t x, std::size_t y) const { return pixels[y * width + x]; }

  // Plain fill, no blending; an empty or inverted rectangle draws nothing.
  void fill_rect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t colour);
  // Darkens everything above the footer (x < 1280, y < 680) towards `colour`, weight 184/255.
  void dim(std::uint32_t colour);
  void fill_round_rect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t radius,
                       std::uint32_t colour);
  void fill_circle(std::int32_t cx, std::int32_t cy, std::int32_t r, std::uint32_t colour);
  // Scan-line fill with anti-aliased left and right edges.
  void fill_triangle(float x0, float y0, float x1, float y1, float x2, float y2, std::uint32_t colour);
  // A thick anti-aliased line drawn as overlapping discs.
  void draw_line(float x1, float y1, float x2, float y2, float thickness, std::uint32_t colour);

  // Copies the image unchanged at (x, y), clipped to the surface.
  void blit_image(const Thumbnail& image, std::int32_t x, std::int32_t y);
  // Nearest-neighbour scale to size x size, optionally masked to an anti-aliased circle.
  void draw_image_scaled(const Thumbnail& image, std::int32_t x, std::int32_t y, std::int32_t size, bool round);
  // Copies the image with its corners rounded to `radius` (anti-aliased edges).
  void blit_rounded(const Thumbnail& image, std::int32_t x, std::int32_t y, std::int32_t radius);

  // Writes `colour` at (x, y) with coverage `a` (0-255) when the pixel is inside.
  void plot(std::int64_t x, std::int64_t y, std::uint32_t colour, std::uint32_t a);
};

}  // namespace quavermix::ui
