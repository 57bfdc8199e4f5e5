#include "daemon/widget/png_decode.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace quavermix::daemon {
namespace {

// The decoded buffer may not exceed what a default decoder allows (64 MiB).
constexpr std::size_t kMaxDecodedBytes = 64u << 20;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct Decoded {
  std::uint32_t width = 0, height = 0;
  int colour_type = 0;
  std::size_t row_bytes = 0;
  std::vector<std::uint8_t> samples;
  std::vector<png_bytep> rows;
};

void quiet_warning(png_structp, png_const_charp) {}
// A bad skin is simply absent: no text on standard error, straight back to read_png.
[[noreturn]] void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// libpng reports errors by longjmp: everything that outlives the jump lives in `out` or in
// the caller, and no object with a destructor is created in this frame after setjmp.
bool read_png(std::FILE* file, Decoded& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int colour_type = png_get_color_type(png, info);
  const bool usable = depth == 8 && colour_type != PNG_COLOR_TYPE_PALETTE;
  std::size_t channels = png_get_channels(png, info);
  const std::size_t row_bytes = std::size_t{width} * channels;
  if (!usable || width == 0 || height == 0 || row_bytes > kMaxDecodedBytes / height ||
      std::size_t{width} * 4 > kMaxDecodedBytes / height) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out.width = width;
  out.height = height;
  out.colour_type = colour_type;
  out.row_bytes = row_bytes;
  out.samples.resize(row_bytes * height);
  out.rows.resize(height);
  for (png_uint_32 r = 0; r < height; ++r) out.rows[r] = out.samples.data() + r * row_bytes;
  png_read_image(png, out.rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

std::optional<WidgetImage> decode_png_rgba(const std::filesystem::path& path) {
  // The stream's buffer is declared first so that it is freed only after fclose.
  std::vector<char> buffer(32 * 1024);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rbe"));
  if (!file) return std::nullopt;
  std::setvbuf(file.get(), buffer.data(), _IOFBF, buffer.size());
  Decoded d;
  if (!read_png(file.get(), d)) return std::nullopt;

  WidgetImage img;
  img.width = d.width;
  img.height = d.height;
  img.pixels.resize(std::size_t{d.width} * d.height * 4);
  const std::size_t n = std::size_t{d.width} * d.height;
  const std::uint8_t* s = d.samples.data();
  std::uint8_t* o = img.pixels.data();
  for (std::size_t i = 0; i < n; ++i, o += 4) {
    switch (d.colour_type) {
      case PNG_COLOR_TYPE_GRAY:
        o[0] = o[1] = o[2] = s[0];
        o[3] = 255;
        s += 1;
        break;
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        o[0] = o[1] = o[2] = s[0];
        o[3] = s[1];
        s += 2;
        break;
      case PNG_COLOR_TYPE_RGB:
        o[0] = s[0], o[1] = s[1], o[2] = s[2], o[3] = 255;
        s += 3;
        break;
      default:  // RGBA
        o[0] = s[0], o[1] = s[1], o[2] = s[2], o[3] = s[3];
        s += 4;
        break;
    }
  }
  return img;
}

}  // namespace quavermix::daemon
