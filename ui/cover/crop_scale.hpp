// A cover as an N x N thumbnail: the centred square of the picture, box-averaged at integer
// positions (each output pixel the plain mean of its source block), or enlarged by repeating
// pixels when the picture is smaller. Packed in the display's format, so drawing is a copy.
#pragma once

#include <cstdint>

#include "ui/fb/surface.hpp"
#include "ui/fb/thumbnail.hpp"

namespace quavermix::ui {

inline constexpr std::uint32_t kNowPlayingCoverSide = 380;
inline constexpr std::uint32_t kMiniCoverSide = 48;
inline constexpr std::uint32_t kTileCoverSide = 150;

// `rgb` holds width * height * 3 bytes.
Thumbnail crop_scale_square(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height, std::uint32_t n,
                            PixelFormat format);

}  // namespace quavermix::ui
