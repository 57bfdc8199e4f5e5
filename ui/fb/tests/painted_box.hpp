// For tests: the bounding box and count of the non-zero pixels of a surface.
#pragma once

#include <algorithm>
#include <cstdint>

#include "ui/fb/surface.hpp"

namespace quavermix::ui {

struct PaintedBox {
  std::int64_t left = INT64_MAX, top = INT64_MAX, right = -1, bottom = -1;  // inclusive
  std::size_t count = 0;
  bool empty() const { return count == 0; }
  bool operator==(const PaintedBox&) const = default;
};

inline PaintedBox painted(const Surface& s) {
  PaintedBox b;
  for (std::size_t y = 0; y < s.height; ++y)
    for (std::size_t x = 0; x < s.width; ++x)
      if (s.at(x, y) != 0) {
        b.left = std::min<std::int64_t>(b.left, x), b.right = std::max<std::int64_t>(b.right, x);
        b.top = std::min<std::int64_t>(b.top, y), b.bottom = std::max<std::int64_t>(b.bottom, y);
        ++b.count;
      }
  return b;
}

}  // namespace quavermix::ui
