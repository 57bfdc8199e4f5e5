// The widget's raster toolkit at fixed canvas bytes: the blend, clipped fills and blits, the
// rounded cover, the PNG colour-type table and the cover JPEG's decode and box scale.
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <vector>

#include "daemon/widget/png_decode.hpp"
#include "daemon/widget/raster.hpp"
#include "daemon/widget/tests/widget_fixtures.hpp"
#include "daemon/widget/widget_cover.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using testing::bgra;
using testing::pixel;

// Rows are 540 pixels of four bytes each, and set copies the four bytes in the order given, so
// callers pass bgra() values.
struct Canvas {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kCanvasBytes, 0);
  CanvasView view() { return CanvasView(bytes.data(), kCanvasBytes); }
  void set(int x, int y, std::array<std::uint8_t, 4> v) {
    std::copy(v.begin(), v.end(), bytes.begin() + (y * 540 + x) * 4);
  }
};

// Colours are 0xAABBGGRR: alpha in the top byte, then blue, green and red, as the opaque case
// shows.
TEST(WidgetRaster, BlendTable) {
  struct Case {
    std::array<std::uint8_t, 4> before;
    std::uint32_t colour;
    std::array<std::uint8_t, 4> after;
  } cases[] = {
      {bgra(0, 0, 0, 255), 0x80FFFFFF, {128, 128, 128, 255}},
      {bgra(0, 0, 0, 0), 0x80FFFFFF, {128, 128, 128, 128}},
      {bgra(9, 9, 9, 9), 0x00FFFFFF, bgra(9, 9, 9, 9)},             // alpha 0 leaves it
      {bgra(9, 9, 9, 9), 0xFF332211, bgra(0x11, 0x22, 0x33, 255)},  // opaque replaces; red lowest
      // (C x a + D x (255 - a) + 127) / 255: 10 x 100 + 200 x 155 + 127 = 32127 -> 125
      {bgra(200, 200, 200, 200), 0x640A0A0A, {125, 125, 125, 222}},
      {bgra(0, 0, 0, 255), 0x01FFFFFF, {1, 1, 1, 255}},
  };
  // Each case draws on a fresh, all-zero canvas at (7, 3), away from every edge.
  for (const Case& c : cases) {
    Canvas cv;
    cv.set(7, 3, c.before);
    blend_pixel(cv.view(), 7, 3, c.colour);
    EXPECT_EQ(pixel(cv.bytes, 7, 3), c.after) << std::hex << c.colour;
  }
}

TEST(WidgetRaster, DrawingOutsideTheCanvasIsClipped) {
  Canvas cv;
  // Points just past each edge and one far beyond must change no byte at all.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {540, 0}, {0, 260}, {100000, 5}}) blend_pixel(cv.view(), x, y, 0xFFFFFFFF);
  EXPECT_EQ(cv.bytes, std::vector<std::uint8_t>(kCanvasBytes, 0));

  // A 24 x 24 square at (530, 250) runs past both the right and bottom edges; only its 10 x 10
  // on-canvas part is painted.
  fill_rect(cv.view(), 530, 250, 24, 24, 0xFF0000FF);
  for (int x = 525; x < 540; ++x)
    for (int y = 245; y < 260; ++y)
      EXPECT_EQ(pixel(cv.bytes, x, y), x >= 530 && y >= 250 ? bgra(255, 0, 0) : bgra(0, 0, 0, 0)) << x << "," << y;
  // 0xFFFFFFF0 + 0x20 overflows 32 bits to 0x10, so an unchecked sum would paint columns 0..15 of
  // row 0; pixel (0, 0) must stay clear.
  fill_rect(cv.view(), 0xFFFFFFF0u, 0, 0x20, 1, 0xFFFFFFFF);  // no wrap-around to the left edge
  EXPECT_EQ(pixel(cv.bytes, 0, 0), bgra(0, 0, 0, 0));

  // Image pixels are RGBA, four bytes each; the second one has alpha 0.
  WidgetImage img{std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 255, 10, 11, 12, 255}, 2, 2};
  // Of the four pixels, (539, -1) and (540, -1) are above the canvas and (540, 0) is past its
  // right edge, which must not wrap to (0, 1).
  blit_image(cv.view(), img, 539, -1);  // only the bottom-left pixel lands
  EXPECT_EQ(pixel(cv.bytes, 539, 0), bgra(7, 8, 9));
  EXPECT_EQ(pixel(cv.bytes, 0, 1), bgra(0, 0, 0, 0));
  blit_image(cv.view(), img, 10, 10);
  EXPECT_EQ(pixel(cv.bytes, 10, 10), bgra(1, 2, 3));
  EXPECT_EQ(pixel(cv.bytes, 11, 10), bgra(0, 0, 0, 0));  // transparent pixel leaves the canvas
  EXPECT_EQ(pixel(cv.bytes, 11, 11), bgra(10, 11, 12));
}

TEST(WidgetRaster, RoundedCoverCutsTheFourCorners) {
  Canvas cv;
  WidgetImage cover;
  cover.width = cover.height = 96;
  // Every pixel has alpha 7, yet the drawn cover below is opaque.
  for (int i = 0; i < 96 * 96; ++i) cover.pixels.insert(cover.pixels.end(), {200, 100, 50, 7});  // own alpha ignored
  draw_rounded_cover(cv.view(), cover, 26, 22);
  int drawn_in_corner = 0;
  for (int i = 0; i < 96; ++i) {
    for (int j = 0; j < 96; ++j) {
      // g and k count from 1 at the tenth pixel in from an edge to 10 at the outermost one, and
      // are 0 in the middle band, so the corner test applies only where both are non-zero.
      int g = i < 10 ? 10 - i : i >= 86 ? i + 11 - 96 : 0;
      int k = j < 10 ? 10 - j : j >= 86 ? j + 11 - 96 : 0;
      bool skipped = g != 0 && k != 0 && g * g + k * k > 100;
      if (g && k && !skipped) ++drawn_in_corner;
      ASSERT_EQ(pixel(cv.bytes, 26 + j, 22 + i), skipped ? bgra(0, 0, 0, 0) : bgra(200, 100, 50)) << j << "," << i;
    }
  }
  // The outermost pixels go; g = 6, k = 8 (exactly 100) stays.
  EXPECT_EQ(pixel(cv.bytes, 26, 22), bgra(0, 0, 0, 0));
  EXPECT_EQ(pixel(cv.bytes, 26 + 95, 22 + 95), bgra(0, 0, 0, 0));
  EXPECT_EQ(pixel(cv.bytes, 26 + 2, 22 + 4), bgra(200, 100, 50));
  EXPECT_EQ(pixel(cv.bytes, 26 + 1, 22 + 4), bgra(0, 0, 0, 0));
  EXPECT_EQ(drawn_in_corner, 4 * 69);  // points of the 10 x 10 square within the radius-10 circle
  // Columns 25 and 122 lie just outside the 96-wide cover and must stay clear.
  EXPECT_EQ(pixel(cv.bytes, 25, 60), bgra(0, 0, 0, 0));
  EXPECT_EQ(pixel(cv.bytes, 26 + 96, 60), bgra(0, 0, 0, 0));
}

class WidgetPng : public ::testing::Test {
 protected:
  fs::path file(const std::string& name) { return dir_.path() / name; }
  quavermix::testing::TempDir dir_;
};

TEST_F(WidgetPng, ColourTypeTable) {
  struct Case {
    const char* name;
    int colour_type;
    // The bytes are packed rows as the file stores them, so their meaning depends on colour type
    // and depth.
    std::vector<std::uint8_t> samples;  // two pixels, one row
    std::optional<std::vector<std::uint8_t>> rgba;
    int depth = 8;
    bool interlaced = false;
    bool trns = false;
  } cases[] = {
      {"grey", PNG_COLOR_TYPE_GRAY, {17, 240}, std::vector<std::uint8_t>{17, 17, 17, 255, 240, 240, 240, 255}},
      {"grey-alpha", PNG_COLOR_TYPE_GRAY_ALPHA, {17, 9, 240, 0},
       std::vector<std::uint8_t>{17, 17, 17, 9, 240, 240, 240, 0}},
      {"rgb", PNG_COLOR_TYPE_RGB, {1, 2, 3, 4, 5, 6}, std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}},
      {"rgba", PNG_COLOR_TYPE_RGBA, {1, 2, 3, 4, 5, 6, 7, 8}, std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}},
      {"palette", PNG_COLOR_TYPE_PALETTE, {0, 1}, std::nullopt},
      // The transparency chunk is not applied: the keyed colour stays opaque.
      {"rgb-trns", PNG_COLOR_TYPE_RGB, {1, 2, 3, 4, 5, 6}, std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}, 8,
       false, true},
      {"grey-trns", PNG_COLOR_TYPE_GRAY, {17, 240}, std::vector<std::uint8_t>{17, 17, 17, 255, 240, 240, 240, 255}, 8,
       false, true},
      {"interlaced", PNG_COLOR_TYPE_RGB, {1, 2, 3, 4, 5, 6}, std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}, 8,
       true},
      // Samples of 16 bits are never read as if they were two 8-bit ones.
      {"rgb16", PNG_COLOR_TYPE_RGB, std::vector<std::uint8_t>(12, 0x80), std::nullopt, 16},
      {"grey4", PNG_COLOR_TYPE_GRAY, {0x1F}, std::nullopt, 4},
  };
  for (const Case& c : cases) {
    // Each case overwrites a file named after itself in the fixture's temporary folder.
    testing::write_png(file(c.name), c.colour_type, 2, 1, c.samples, c.depth, c.interlaced, c.trns);
    auto img = decode_png_rgba(file(c.name));
    // A case without expected pixels is one the decoder must refuse: palette, 16-bit and 4-bit
    // images.
    if (!c.rgba) {
      EXPECT_FALSE(img) << c.name;
      continue;
    }
    ASSERT_TRUE(img) << c.name;
    EXPECT_EQ(img->width, 2u) << c.name;
    EXPECT_EQ(img->height, 1u) << c.name;
    EXPECT_EQ(img->pixels, *c.rgba) << c.name;
  }
}

TEST_F(WidgetPng, LargerImagesKeepTheirRowsAndBadFilesGiveNothing) {
  std::vector<std::uint8_t> s;
  for (std::uint8_t y = 0; y < 5; ++y)
    for (std::uint8_t x = 0; x < 7; ++x) s.insert(s.end(), {x, y, static_cast<std::uint8_t>(x + y)});
  // An interlaced 7 x 5 RGB image whose pixel (x, y) holds x, y and x + y.
  testing::write_png(file("a.png"), PNG_COLOR_TYPE_RGB, 7, 5, s, 8, true);
  auto img = decode_png_rgba(file("a.png"));
  ASSERT_TRUE(img);
  ASSERT_EQ(img->pixels.size(), 7u * 5 * 4);
  // Pixel (6, 3) sits at index 3 x 7 + 6 = 27, and must read 6, 3, 9 with opaque alpha.
  EXPECT_EQ((std::vector<std::uint8_t>(img->pixels.begin() + (3 * 7 + 6) * 4, img->pixels.begin() + (3 * 7 + 7) * 4)),
            (std::vector<std::uint8_t>{6, 3, 9, 255}));

  EXPECT_FALSE(decode_png_rgba(file("missing.png")));
  // A valid PNG signature followed by junk, and below a file cut in half: both must give nothing.
  std::ofstream(file("junk.png"), std::ios::binary) << "\x89PNG\r\n\x1a\nnot really";
  EXPECT_FALSE(decode_png_rgba(file("junk.png")));
  auto bytes = quavermix::testing::read_file(file("a.png"));
  std::ofstream(file("cut.png"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  EXPECT_FALSE(decode_png_rgba(file("cut.png")));
}

// Pixels hold x, y and 3x + y, each cut to eight bits.
std::vector<std::uint8_t> pattern(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> rgb;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x * 3 + y)});
  return rgb;
}

TEST(WidgetCover, BoxScale) {
  // 48 x 48 up: each source pixel repeated 2 x 2.
  auto small = pattern(48, 48);
  // A 48 x 48 source comes out 96 x 96.
  WidgetImage up = scale_cover(small.data(), 48, 48);
  ASSERT_EQ(up.pixels.size(), 96u * 96 * 4);
  for (std::uint32_t y : {0u, 1u, 2u, 95u})
    for (std::uint32_t x : {0u, 1u, 2u, 57u, 95u}) {
      const std::uint8_t* p = &up.pixels[(y * 96 + x) * 4];
      EXPECT_EQ(p[0], x / 2);
      EXPECT_EQ(p[1], y / 2);
      EXPECT_EQ(p[2], static_cast<std::uint8_t>(x / 2 * 3 + y / 2));
      EXPECT_EQ(p[3], 255);
    }
  // 200 x 100 down: output column 0 averages source columns 0-1 (200/96 = 2), column 1 columns
  // 2-3, column 2 columns 4-5, column 47 columns 97-99; output row 0 is source row 0 alone.
  auto wide = pattern(200, 100);
  // The output is 96 x 96 here too: all 200 columns and 100 rows are spread over it, as the last
  // column's 197..199 source shows.
  WidgetImage down = scale_cover(wide.data(), 200, 100);
  auto at = [&](std::uint32_t x, std::uint32_t y) { return &down.pixels[(y * 96 + x) * 4]; };
  EXPECT_EQ(at(0, 0)[0], 0);        // (0 + 1) / 2
  EXPECT_EQ(at(0, 0)[1], 0);        // rows 0..0: 100/96 = 1
  EXPECT_EQ(at(1, 0)[0], 2);        // (2 + 3) / 2 = 2.5 truncated
  EXPECT_EQ(at(2, 0)[0], 4);        // (4 + 5) / 2
  EXPECT_EQ(at(47, 0)[0], 98);      // x0 = 97, x1 = 100: (97 + 98 + 99) / 3
  EXPECT_EQ(at(0, 95)[1], 98);      // y0 = 98, y1 = 100: (98 + 99) / 2 = 98
  // x0 = 95 x 200 / 96 = 197 after truncation, and x1 = 96 x 200 / 96 = 200, so (197 + 198 + 199)
  // / 3 = 198.
  EXPECT_EQ(at(95, 95)[0], 198);    // x0 = 197, x1 = 200
}

TEST(WidgetCover, JpegDecodeAndThePixelLimit) {
  std::vector<std::uint8_t> red;
  for (int i = 0; i < 16 * 8; ++i) red.insert(red.end(), {250, 20, 20});
  // A 16 x 8 solid red JPEG; lossy coding allows each channel to move by up to 3.
  auto img = decode_cover_jpeg(testing::make_jpeg(16, 8, red));
  ASSERT_TRUE(img);
  // The decoded cover comes out 96 wide, whatever the source width.
  ASSERT_EQ(img->width, 96u);
  for (std::size_t i = 0; i < img->pixels.size(); i += 4) {
    ASSERT_NEAR(img->pixels[i], 250, 3);
    ASSERT_NEAR(img->pixels[i + 1], 20, 3);
    ASSERT_NEAR(img->pixels[i + 2], 20, 3);
    ASSERT_EQ(img->pixels[i + 3], 255);
  }
  EXPECT_FALSE(decode_cover_jpeg("not a jpeg"));
  EXPECT_FALSE(decode_cover_jpeg(""));

  // 36 megapixels decode; one row more is refused before a pixel buffer is made.
  std::vector<std::uint8_t> grey(6000u * 6001u, 90);
  EXPECT_TRUE(decode_cover_jpeg(testing::make_jpeg(6000, 6000, grey, true)));
  EXPECT_FALSE(decode_cover_jpeg(testing::make_jpeg(6000, 6001, grey, true)));
}

TEST(WidgetCover, CacheFollowsTheTrackCoverPath) {
  quavermix::testing::TempDir dir;
  std::vector<std::uint8_t> blue;
  for (int i = 0; i < 8 * 8; ++i) blue.insert(blue.end(), {10, 20, 240});
  const std::string path = (dir.path() / "abc.jpg").string();
  std::optional<CoverCache> cache;

  // A missing file returns nothing and leaves the cache empty.
  EXPECT_EQ(load_widget_cover(cache, path), nullptr);  // not there yet: nothing remembered
  EXPECT_FALSE(cache);
  quavermix::testing::write_file(path, testing::make_jpeg(8, 8, blue));
  const WidgetImage* img = load_widget_cover(cache, path);
  ASSERT_NE(img, nullptr);
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->path, path);
  fs::remove(path);
  // The same path is answered from the cache, so the removed file is not noticed.
  EXPECT_EQ(load_widget_cover(cache, path), &cache->image);  // the same path is not read again
  // Passing no path empties the cache, and a file that fails to decode leaves it empty as well.
  EXPECT_EQ(load_widget_cover(cache, std::nullopt), nullptr);
  EXPECT_FALSE(cache);
  quavermix::testing::write_file(path, "broken");
  EXPECT_EQ(load_widget_cover(cache, path), nullptr);
  EXPECT_FALSE(cache);
}

}  // namespace
}  // namespace quavermix::daemon
