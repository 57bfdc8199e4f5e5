// A small decoded picture (a cover) whose pixels are already packed in the display's format,
// so drawing it is a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quavermix::ui {

struct Thumbnail {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint32_t> pixels;  // width * height, row-major, stride = width
};

}  // namespace quavermix::ui
