// JPEG files made at test time with TurboJPEG: 4:4:4 at quality 100, baseline or progressive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quavermix::testing {

// From `samples`: 3 bytes a pixel (RGB), or 1 when `gray`. Throws when TurboJPEG refuses.
std::string make_jpeg(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& samples,
                      bool gray = false, bool progressive = false);

}  // namespace quavermix::testing
