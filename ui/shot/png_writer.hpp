// A minimal PNG writer for screenshots: 8-bit RGB, filter None, and a zlib stream of stored
// (uncompressed) deflate blocks, so encoding costs little more than copying the frame.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ui/platform/pixel_format.hpp"
#include "ui/platform/surface.hpp"

namespace quavermix::ui {

inline constexpr std::size_t kStoredBlockMax = 65535;

// Appends length, type, data and the CRC-32 of type and data.
void png_write_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data);

// Height rows, each the filter byte 0 and then R, G, B per pixel (alpha dropped).
std::vector<std::uint8_t> png_raw_rows(const Surface& surface, const PixelFormat& format);

// Header 0x78 0x01, stored blocks of at most 65,535 bytes, Adler-32.
std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> raw);

std::vector<std::uint8_t> encode_png(const Surface& surface, const PixelFormat& format);

}  // namespace quavermix::ui
