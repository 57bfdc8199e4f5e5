// A cover file decoded to 8-bit RGB, or nothing: unreadable, not a JPEG, over 16384 pixels on a
// side or 36 megapixels in all (refused from the header, before any pixel memory exists).
#pragma once

#include <optional>
#include <string>

#include "common/jpeg_rgb.hpp"

namespace quavermix::ui {

std::optional<RgbImage> decode_jpeg_file(const std::string& path);

}  // namespace quavermix::ui
