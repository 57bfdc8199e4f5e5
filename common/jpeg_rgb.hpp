// JPEG (baseline or progressive) to 8-bit RGB through the TurboJPEG API, for the daemon's widget
// and the UI alike. The header's size is checked before any pixel memory exists: a small file
// can announce a huge picture, and one downloaded cover must not exhaust a console with 1 GB.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace quavermix {

inline constexpr std::uint32_t kMaxJpegSide = 16384;
inline constexpr std::uint64_t kMaxJpegPixels = 36'000'000;

struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3, row-major
};

// Whether a picture of that size may be decoded at all.
constexpr bool jpeg_size_acceptable(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxJpegSide && height <= kMaxJpegSide &&
         width * height <= kMaxJpegPixels;
}

// The decoded picture, or why it is not one. A truncated or damaged file is an error, not a grey
// tail; a warning about whole data (stray bytes before a marker, an unknown JFIF revision) is no
// reason to refuse one.
Result<RgbImage> decode_jpeg_rgb(std::string_view bytes);

}  // namespace quavermix
