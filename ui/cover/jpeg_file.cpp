/*
 * Reads the whole file, decodes it, and refuses a result whose pixel buffer is shorter than width
 * × height × 3 bytes.
 */
#include "ui/cover/jpeg_file.hpp"

#include "common/files.hpp"

namespace quavermix::ui {

std::optional<RgbImage> decode_jpeg_file(const std::string& path) {
  auto bytes = read_file(path);
  if (!bytes) return std::nullopt;
  auto image = decode_jpeg_rgb(*bytes);
  if (!image || image->rgb.size() < std::size_t{image->width} * image->height * 3) return std::nullopt;
  return std::move(image).value();
}

}  // namespace quavermix::ui
