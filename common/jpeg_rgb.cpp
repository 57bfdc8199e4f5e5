#include "common/jpeg_rgb.hpp"

#include <turbojpeg.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace quavermix {
namespace {

struct TjCloser {
  void operator()(void* h) const { tjDestroy(h); }
};

Error tj_error(void* handle, const char* what) {
  return Error{std::string(what) + ": " + tjGetErrorStr2(handle)};
}

// Warnings about odd but whole data: stray bytes before a marker (skipped), an unknown JFIF
// revision, a bad ICC or Adobe marker, sequential scan parameters set oddly. The decoder's other
// warnings (data ending early, bad entropy codes, a lost restart, a broken progression) mean part
// of the picture is missing. Only known texts pass: after a fatal error the code still says
// warning, but the text is the error's.
bool is_harmless_warning(std::string_view text) {
  if (text.starts_with("Corrupt JPEG data: ") && text.find(" extraneous bytes before marker 0x") != text.npos)
    return true;
  for (std::string_view known : {"Warning: unknown JFIF revision number ", "Corrupt JPEG data: bad ICC marker",
                                 "Unknown Adobe color transform code ", "Invalid SOS parameters for sequential JPEG"})
    if (text.starts_with(known)) return true;
  return false;
}

// Whether the data holds every segment and scan up to its end-of-image marker, read the way the
// decoder reads it (bytes between markers skipped, entropy data up to the next marker). Running
// out of data is only a warning to the decoder, and only the first warning's text is kept.
bool reaches_end_marker(std::string_view d) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(d[i]); };
  std::size_t i = 2;  // past the start marker, which the header read has checked
  while (i < d.size()) {
    if (byte(i) != 0xFF) {  // entropy data, or stray bytes between segments
      ++i;
      continue;
    }
    while (i < d.size() && byte(i) == 0xFF) ++i;  // fill bytes
    if (i >= d.size()) return false;
    const unsigned char m = byte(i++);
    if (m == 0xD9) return true;
    // A stuffed zero, a restart marker or a lone marker carries no length.
    if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD8)) continue;
    if (i + 2 > d.size()) return false;
    const std::size_t length = std::size_t{byte(i)} << 8 | byte(i + 1);
    if (length < 2 || i + length > d.size()) return false;
    i += length;
  }
  return false;
}

}  // namespace

Result<RgbImage> decode_jpeg_rgb(std::string_view bytes) {
  std::unique_ptr<void, TjCloser> tj(tjInitDecompress());
  if (!tj) return Error{"cannot create a JPEG decoder"};
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  // A warning here (stray bytes among the headers) still gives the size; the decode judges it.
  if (tjDecompressHeader3(tj.get(), data, size, &width, &height, &subsampling, &colourspace) != 0 &&
      (tjGetErrorCode(tj.get()) != TJERR_WARNING || width <= 0 || height <= 0))
    return tj_error(tj.get(), "not a JPEG image");
  if (width <= 0 || height <= 0 || !jpeg_size_acceptable(std::uint64_t(width), std::uint64_t(height)))
    return Error{"JPEG image too large: " + std::to_string(width) + " x " + std::to_string(height)};
  RgbImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.rgb.resize(std::size_t(width) * std::size_t(height) * 3);
  if (tjDecompress2(tj.get(), data, size, image.rgb.data(), width, 0, height, TJPF_RGB, 0) != 0) {
    // Shown despite a warning only when the warning is harmless and nothing is cut off: data that
    // ends early, or a scan whose data runs out, would leave a grey tail. The text is the first
    // warning's, or the fatal error's when one followed.
    const std::string what = tjGetErrorStr2(tj.get());
    if (tjGetErrorCode(tj.get()) != TJERR_WARNING || !is_harmless_warning(what))
      return Error{"cannot decode the JPEG image: " + what};
    if (!reaches_end_marker(bytes)) return Error{"JPEG image cut short: " + what};
  }
  return image;
}

}  // namespace quavermix
