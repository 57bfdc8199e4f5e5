// The one frame the UI draws into in software each frame: packed pixels, row-major, with a row
// stride of exactly `width`. The display back-end copies it to the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quavermix::ui {

struct Surface {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint32_t> pixels;

  Surface() = default;
  Surface(std::size_t w, std::size_t h) : width(w), height(h), pixels(w * h, 0) {}

  std::uint32_t& at(std::size_t x, std::size_t y) { return pixels[y * width + x]; }
  std::uint32_t at(std::size_t x, std::size_t y) const { return pixels[y * width + x]; }
};

}  // namespace quavermix::ui
