// The shared font loader: errors name the file, and each caller's rendering is its own.
#include "common/font.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace quavermix {
namespace {

namespace fs = std::filesystem;

const fs::path kRegular = fs::path(QUAVERMIX_SOURCE_DIR) / "res" / "fonts" / "BeVietnamPro-Regular.ttf";
constexpr FontRendering kHinted{0, FT_LOAD_DEFAULT | FT_LOAD_RENDER, false};
constexpr FontRendering kUnhinted{40, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP, true};

std::shared_ptr<FontLibrary> library() {
  auto lib = FontLibrary::create();
  if (!lib) throw std::runtime_error(lib.error());
  return *lib;
}

TEST(FontLoad, ErrorsNameTheFile) {
  auto missing = load_font_file(library(), "/nonexistent/x.ttf", kHinted);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().rfind("/nonexistent/x.ttf: ", 0), 0u) << missing.error();
  auto garbage = Font::parse(library(), "junk.ttf", std::string(4096, 'x'), kHinted);
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error(), "junk.ttf: unknown file format");
}

TEST(FontLoad, EachRenderingGivesItsOwnRaster) {
  if (!fs::exists(kRegular)) GTEST_SKIP() << "run scripts/setup for res/fonts";
  auto hinted = load_font_file(library(), kRegular, kHinted);
  auto unhinted = load_font_file(library(), kRegular, kUnhinted);
  ASSERT_TRUE(hinted) << hinted.error();
  ASSERT_TRUE(unhinted) << unhinted.error();
  EXPECT_TRUE(hinted->scalable());
  const std::uint32_t a = hinted->glyph_index('a');
  ASSERT_NE(a, 0u);
  const GlyphRaster h = hinted->rasterize(a, 17);
  const GlyphRaster u = unhinted->rasterize(a, 17);
  for (const GlyphRaster* g : {&h, &u}) {
    EXPECT_GT(g->width, 0u);
    EXPECT_EQ(g->coverage.size(), std::size_t{g->width} * g->height);
  }
  EXPECT_EQ(h.advance_width, std::round(h.advance_width));  // hinted: whole pixels
  EXPECT_NE(u.advance_width, std::round(u.advance_width));  // linear: the design width scaled
  EXPECT_NE(h.coverage, u.coverage);
  // The size is kept between calls; asking again at another size and back gives the same raster.
  hinted->rasterize(a, 30);
  EXPECT_EQ(hinted->rasterize(a, 17).coverage, h.coverage);
}

}  // namespace
}  // namespace quavermix
