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

// The decoded picture, or why it is not one. Shown: a file the decoder reads without a warning,
// or whose first warning is one about odd but whole data (stray bytes before a marker, an
// unknown JFIF revision, a bad ICC or Adobe marker, odd sequential scan parameters) and whose
// markers reach the end-of-image marker. Refused: data that is not a JPEG, a picture too large,
// every fatal error, any other first warning (data ending early, a bad entropy code, a lost
// restart marker, a broken progression), and a harmless first warning in a file cut short. The
// decoder keeps only its first warning, and damaged entropy data often ends in that same
// "extraneous bytes before marker" warning: such a file is shown as the decoder yields it,
// garbled where the damage lies.
Result<RgbImage> decode_jpeg_rgb(std::string_view bytes);

}  // namespace quavermix
