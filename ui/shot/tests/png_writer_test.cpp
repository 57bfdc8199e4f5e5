/*
 * Checks the PNG encoder at three levels: the framing of one chunk, the byte layout of a full 1280
 * x 720 frame stored in uncompressed zlib blocks, and the split of raw bytes into those blocks. A
 * last case has libpng decode the output, which checks every CRC and the Adler-32.
 */
#include "ui/shot/png_writer.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>

namespace quavermix::ui {
namespace {

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

// Skips the 8-byte signature, then walks length, type, data and CRC, which is 12 bytes besides the
// data. CRCs are not checked here, and a tail shorter than 12 bytes ends the walk.
std::vector<Chunk> chunks_of(const std::vector<std::uint8_t>& file) {
  std::vector<Chunk> out;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    std::uint32_t len = be32(&file[at]);
    Chunk c{std::string(file.begin() + at + 4, file.begin() + at + 8),
            std::vector<std::uint8_t>(file.begin() + at + 8, file.begin() + at + 8 + len)};
    out.push_back(std::move(c));
    at += 12 + len;
  }
  return out;
}

TEST(PngWriter, ChunkCarriesLengthTypeDataAndCrc) {
  std::vector<std::uint8_t> out;
  // With no data, a chunk is a zero length, the type, and the CRC-32 of the type alone.
  png_write_chunk(out, "IEND", {});
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

TEST(PngWriter, FullFrameLayout) {
  Surface s(1280, 720);
  auto file = encode_png(s, kFormatXrgb);
  EXPECT_EQ(std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  auto chunks = chunks_of(file);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  // Width 1280 (0x0500) and height 720 (0x02D0) come big-endian. They are followed by bit depth 8,
  // colour type 2 (RGB), and zero compression, filter and interlace.
  EXPECT_EQ(chunks[0].data, (std::vector<std::uint8_t>{0, 0, 5, 0, 0, 0, 2, 0xD0, 8, 2, 0, 0, 0}));
  EXPECT_EQ(chunks[1].type, "IDAT");
  const auto& z = chunks[1].data;
  // Each row is 1 filter byte plus 1280 x 3 bytes, 3841 in all, so the image is 2,765,520 bytes.
  // At 65535 bytes per stored block, that is 42 full blocks and a 43rd of 13,050 bytes.
  ASSERT_EQ(z.size(), 2'765'741u);  // 2 + 43 blocks x 5 + 720 x 3841 + 4
  // 0x78 0x01 is a zlib header for deflate with a 32 KiB window, and 0x7801 is a multiple of 31 as
  // the check requires.
  EXPECT_EQ(z[0], 0x78);
  EXPECT_EQ(z[1], 0x01);
  // This is the offset of the header of block 42, counting from 0, after 42 blocks of 5 header
  // bytes and 65535 data bytes.
  std::size_t last = 2 + 42 * (5 + 65535);
  EXPECT_EQ(z[last - 65535 - 5], 0);  // block 41 is not the last
  // The value 1 sets BFINAL with block type 00 (stored). LEN and its ones' complement follow,
  // little-endian.
  EXPECT_EQ(z[last], 1);
  EXPECT_EQ(z[last + 1] | z[last + 2] << 8, 13'050);
  EXPECT_EQ(z[last + 3] | z[last + 4] << 8, 0xFFFF ^ 13'050);
  EXPECT_EQ(chunks[2].type, "IEND");
  EXPECT_EQ(file.size(), 8 + 25 + 12 + z.size() + 12);
}

TEST(PngWriter, ExactMultipleOfABlockEndsWithAFullLastBlock) {
  // Exactly two full blocks: the second carries the final flag itself, with no empty block after
  // it.
  std::vector<std::uint8_t> raw(2 * 65535, 0x11);
  auto z = zlib_stored(raw);
  ASSERT_EQ(z.size(), 2 + 2 * 5 + raw.size() + 4);
  EXPECT_EQ(z[2], 0);
  EXPECT_EQ(z[2 + 5 + 65535], 1);
  std::vector<std::uint8_t> back(raw.size());
  uLongf len = back.size();
  ASSERT_EQ(uncompress(back.data(), &len, z.data(), z.size()), Z_OK);  // checks the Adler-32
  EXPECT_EQ(back, raw);
}

// Decoded by libpng (which checks every CRC and, through zlib, the Adler-32) to the frame's
// colours in R, G, B order whatever the packing.
TEST(PngWriter, DecodesToTheFramesColours) {
  for (const PixelFormat& format : {kFormatXrgb, kFormatXbgr}) {
    Surface s(300, 230);  // 300 x 3 + 1 bytes a row: blocks end inside rows
    for (std::size_t y = 0; y < s.height; ++y) {
      for (std::size_t x = 0; x < s.width; ++x) s.at(x, y) = format.pack(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
    }
    auto file = encode_png(s, format);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size())) << image.message;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    ASSERT_EQ(image.width, 300u);
    ASSERT_EQ(image.height, 230u);
    for (auto [x, y] : {std::pair<std::size_t, std::size_t>{0, 0}, {299, 229}, {17, 200}, {255, 3}}) {
      const std::uint8_t* p = &rgb[(y * 300 + x) * 3];
      EXPECT_EQ(p[0], x & 0xFF);
      EXPECT_EQ(p[1], y & 0xFF);
      EXPECT_EQ(p[2], (x ^ y) & 0xFF);
    }
  }
}

}  // namespace
}  // namespace quavermix::ui
