/*
 * Builds a whole PNG in memory: png_raw_rows turns the surface into filter-0 RGB rows, zlib_stored
 * wraps them into stored deflate blocks with an Adler-32 trailer, png_write_chunk frames each
 * chunk with its length and CRC-32, and encode_png joins the signature with IHDR, IDAT and IEND.
 */
#include "ui/shot/png_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace quavermix::ui {
namespace {

// Big-endian, the byte order of PNG lengths, fields and checksums.
void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// zlib's checksums take a 32-bit length; feed larger inputs in slices.
template <class F>
unsigned long checksum(F f, unsigned long seed, std::span<const std::uint8_t> data) {
  // Each zlib call gets at most this many bytes; the running checksum is passed back in as the
  // seed, so the slices give the same result as one call over everything.
  constexpr std::size_t kSlice = std::numeric_limits<uInt>::max() / 2;
  while (!data.empty()) {
    std::size_t n = std::min(data.size(), kSlice);
    seed = f(seed, data.data(), static_cast<uInt>(n));
    data = data.subspan(n);
  }
  return seed;
}

}  // namespace

void png_write_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
  put_u32_be(out, static_cast<std::uint32_t>(data.size()));
  // The CRC covers type and data but not the length, so it starts where the type begins.
  std::size_t typed_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  auto crc = checksum(::crc32, ::crc32(0, nullptr, 0), std::span(out).subspan(typed_at));
  put_u32_be(out, static_cast<std::uint32_t>(crc));
}

std::vector<std::uint8_t> png_raw_rows(const Surface& surface, const PixelFormat& format) {
  std::vector<std::uint8_t> raw;
  // Each row is one filter byte plus 3 bytes per pixel: a 64 x 32 surface gives 32 × 193 = 6,176
  // bytes.
  raw.reserve(surface.height * (1 + surface.width * 3));
  for (std::size_t y = 0; y < surface.height; ++y) {
    raw.push_back(0);
    for (std::size_t x = 0; x < surface.width; ++x) {
      std::uint32_t p = surface.at(x, y);
      // Each channel is the pixel shifted by the format's shift, keeping the low 8 bits.
      raw.push_back(static_cast<std::uint8_t>(p >> format.red_shift));
      raw.push_back(static_cast<std::uint8_t>(p >> format.green_shift));
      raw.push_back(static_cast<std::uint8_t>(p >> format.blue_shift));
    }
  }
  return raw;
}

std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> raw) {
  // Blocks round up and never drop below one: 6,176 bytes need 1 block, 65,536 need 2 (65,535 +
  // 1), and empty input still gets one empty final block.
  std::size_t blocks = std::max<std::size_t>(1, (raw.size() + kStoredBlockMax - 1) / kStoredBlockMax);
  std::vector<std::uint8_t> out;
  // Two header bytes, 5 bytes per block header, the data, and the 4-byte Adler-32.
  out.reserve(2 + blocks * 5 + raw.size() + 4);
  out.push_back(0x78);
  out.push_back(0x01);
  for (std::size_t k = 0; k < blocks; ++k) {
    std::size_t start = k * kStoredBlockMax;
    std::size_t len = std::min(kStoredBlockMax, raw.size() - start);
    // For empty input, block 0 is last (65,535 ≥ 0) with length 0.
    bool last = kStoredBlockMax * (k + 1) >= raw.size();
    auto len16 = static_cast<std::uint16_t>(len);
    // Stored blocks carry LEN and its one's complement NLEN, both little-endian.
    auto nlen16 = static_cast<std::uint16_t>(~len16);
    // Bit 0 is BFINAL; the type bits stay 00 for a stored block.
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(len16));
    out.push_back(static_cast<std::uint8_t>(len16 >> 8));
    out.push_back(static_cast<std::uint8_t>(nlen16));
    out.push_back(static_cast<std::uint8_t>(nlen16 >> 8));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(start),
               raw.begin() + static_cast<std::ptrdiff_t>(start + len));
  }
  // The Adler-32 is over the uncompressed rows and is written big-endian.
  put_u32_be(out, static_cast<std::uint32_t>(checksum(::adler32, ::adler32(0, nullptr, 0), raw)));
  return out;
}

std::vector<std::uint8_t> encode_png(const Surface& surface, const PixelFormat& format) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto zlib = zlib_stored(png_raw_rows(surface, format));

  std::vector<std::uint8_t> ihdr;
  put_u32_be(ihdr, static_cast<std::uint32_t>(surface.width));
  put_u32_be(ihdr, static_cast<std::uint32_t>(surface.height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // depth 8, RGB, deflate, no filter choice, no interlace

  std::vector<std::uint8_t> file(std::begin(kSignature), std::end(kSignature));
  // 8 signature bytes, 25 for IHDR (length, type, 13 data, CRC), 12 bytes of framing around IDAT,
  // 12 for the empty IEND.
  file.reserve(8 + 25 + 12 + zlib.size() + 12);
  png_write_chunk(file, "IHDR", ihdr);
  png_write_chunk(file, "IDAT", zlib);
  png_write_chunk(file, "IEND", {});
  return file;
}

}  // namespace quavermix::ui
