#include "common/jpeg_rgb.hpp"

#include <turbojpeg.h>

#include <memory>
#include <string>

namespace quavermix {
namespace {

struct TjCloser {
  void operator()(void* h) const { tjDestroy(h); }
};

Error tj_error(void* handle, const char* what) {
  return Error{std::string(what) + ": " + tjGetErrorStr2(handle)};
}

}  // namespace

Result<RgbImage> decode_jpeg_rgb(std::string_view bytes) {
  std::unique_ptr<void, TjCloser> tj(tjInitDecompress());
  if (!tj) return Error{"cannot create a JPEG decoder"};
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(tj.get(), data, size, &width, &height, &subsampling, &colourspace) != 0)
    return tj_error(tj.get(), "not a JPEG image");
  if (width <= 0 || height <= 0 || !jpeg_size_acceptable(std::uint64_t(width), std::uint64_t(height)))
    return Error{"JPEG image too large: " + std::to_string(width) + " x " + std::to_string(height)};
  RgbImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.rgb.resize(std::size_t(width) * std::size_t(height) * 3);
  // A warning (premature end of data, corrupt entropy data) counts as a failure too.
  if (tjDecompress2(tj.get(), data, size, image.rgb.data(), width, 0, height, TJPF_RGB, TJFLAG_STOPONWARNING) != 0)
    return tj_error(tj.get(), "cannot decode the JPEG image");
  return image;
}

}  // namespace quavermix
