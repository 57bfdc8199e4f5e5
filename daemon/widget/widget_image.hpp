// An RGBA picture the widget owns: a skin icon, the background or the current cover. Bytes
// red, green, blue, alpha, rows top to bottom with nothing between them.
#pragma once

#include <cstdint>
#include <vector>

namespace quavermix::daemon {

struct WidgetImage {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const WidgetImage&) const = default;
};

}  // namespace quavermix::daemon
