// Widget text with the real fonts: glyph placement and cache, widths, the "…" cut and the
// missing-font and missing-character rules.
#include <gtest/gtest.h>

#include <vector>

#include "daemon/widget/tests/widget_fixtures.hpp"
#include "daemon/widget/widget_text.hpp"

namespace quavermix::daemon {
namespace {

using testing::pixel;

// Both faces come from the resource folder, and SetUp asserts they loaded, so every test runs with
// real fonts. The canvas starts all zero so drawn pixels can be checked exactly.
class WidgetTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    text_.font_regular = load_font(testing::res_dir(), "BeVietnamPro-Regular.ttf");
    text_.font_bold = load_font(testing::res_dir(), "BeVietnamPro-Bold.ttf");
    ASSERT_TRUE(text_.font_regular && text_.font_bold) << "fonts missing from " << testing::res_dir();
  }
  // The view points into canvas_, so drawing through it lands in the bytes the tests compare.
  CanvasView view() { return CanvasView(canvas_.data(), kCanvasBytes); }
  WidgetText text_;
  std::vector<std::uint8_t> canvas_ = std::vector<std::uint8_t>(kCanvasBytes, 0);
};

// A readable file that is not a font fails to parse, and a real font name fails in a folder that
// lacks it. Only the resource folder's font loads.
TEST_F(WidgetTextTest, FontsLoadOnlyFromGoodFiles) {
  quavermix::testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "fonts");
  quavermix::testing::write_file(dir.path() / "fonts" / "bad.ttf", "not a font");
  EXPECT_FALSE(load_font(dir.path(), "bad.ttf"));
  EXPECT_FALSE(load_font(dir.path(), "BeVietnamPro-Regular.ttf"));
  EXPECT_TRUE(load_font(testing::res_dir(), "BeVietnamPro-Bold.ttf"));
}

// The cache is keyed by face, character and size, so a repeat lookup returns the same pointer and
// the regular face makes a second entry.
TEST_F(WidgetTextTest, GlyphIsPlacedFromItsMetricsWithCoverageAsAlpha) {
  const CachedGlyph* g = glyph_cache_get(text_, FontId::Bold, 'H', 20);
  ASSERT_NE(g, nullptr);
  ASSERT_GT(g->width * g->height, 0u);
  EXPECT_EQ(glyph_cache_get(text_, FontId::Bold, 'H', 20), g);  // cached, not rasterised again
  EXPECT_NE(glyph_cache_get(text_, FontId::Regular, 'H', 20), g);
  EXPECT_EQ(text_.glyphs.size(), 2u);

  draw_text(view(), text_, FontId::Bold, "H", 20, 100, 50, 0xFFFFFFFF, 480);
  // The glyph's bottom sits ymin above the baseline at y + size. With ymin = 0 and height 14, for
  // example, top = 50 + 20 - 14 = 56.
  const int left = 100 + g->xmin, top = 50 + 20 - (g->ymin + static_cast<int>(g->height));
  std::size_t lit = 0;
  // The window is wider than the glyph, so pixels outside its bitmap must stay zero.
  for (int y = 30; y < 100; ++y) {
    for (int x = 90; x < 140; ++x) {
      const bool inside = x >= left && x < left + static_cast<int>(g->width) && y >= top &&
                          y < top + static_cast<int>(g->height);
      const std::uint8_t c = inside ? g->coverage[(y - top) * g->width + (x - left)] : 0;
      // White over a zero pixel with coverage c: (255 c + 127) / 255 = c in every byte.
      ASSERT_EQ(pixel(canvas_, x, y), (std::array<std::uint8_t, 4>{c, c, c, c})) << x << "," << y;
      lit += c != 0;
    }
  }
  // This keeps an empty bitmap from passing the pixel loop trivially.
  EXPECT_GT(lit, 20u);
}

TEST_F(WidgetTextTest, WidthsAndTheEllipsisCut) {
  const std::uint32_t w = text_width(text_, FontId::Regular, "Quavermix", 18);
  EXPECT_GT(w, 40u);
  EXPECT_EQ(text_width(text_, FontId::Regular, "", 18), 0u);
  EXPECT_EQ(text_width(text_, FontId::Regular, "QuavermixQuavermix", 18), 2 * w);  // whole pixels add up

  EXPECT_EQ(fit_text(text_, FontId::Regular, "Quavermix", 18, 480), "Quavermix");
  EXPECT_EQ(fit_text(text_, FontId::Regular, "Quavermix", 18, w), "Quavermix");  // exactly the limit
  // One pixel under the full width forces a cut.
  const std::string cut = fit_text(text_, FontId::Regular, "Quavermix", 18, w - 1);
  EXPECT_TRUE(cut.ends_with("…")) << cut;
  EXPECT_LE(text_width(text_, FontId::Regular, cut, 18), w - 1);
  // The "…" is three UTF-8 bytes, so dropping three bytes leaves the kept prefix.
  EXPECT_TRUE(std::string("Quavermix").starts_with(cut.substr(0, cut.size() - 3)));
  // One more character would not have fitted.
  const std::string longer = std::string("Quavermix").substr(0, cut.size() - 3 + 1) + "…";
  EXPECT_GT(text_width(text_, FontId::Regular, longer, 18), w - 1);
  // A 1-pixel limit is narrower than any character, so only the ellipsis remains.
  EXPECT_EQ(fit_text(text_, FontId::Regular, "Quavermix", 18, 1), "…");  // nothing fits
  // Whole characters go, never a byte of one.
  EXPECT_EQ(fit_text(text_, FontId::Regular, "ĐĐĐĐĐĐĐĐ", 18, text_width(text_, FontId::Regular, "ĐĐ…", 18)), "ĐĐ…");
}

TEST_F(WidgetTextTest, MissingCharacterUsesGlyphZeroAndMissingFontDrawsNothing) {
  // U+E000 has no glyph in the face, and the fallback glyph zero still advances, so a missing
  // character takes space.
  const CachedGlyph* missing = glyph_cache_get(text_, FontId::Regular, 0xE000, 20);  // private use
  ASSERT_NE(missing, nullptr);
  EXPECT_GT(missing->advance_width, 0.0f);
  EXPECT_GT(text_width(text_, FontId::Regular, "\uE000", 20), 0u);

  // A default WidgetText has no fonts: lookups return null and cache nothing, widths are zero, and
  // drawing leaves the canvas untouched.
  WidgetText none;
  EXPECT_EQ(glyph_cache_get(none, FontId::Regular, 'A', 20), nullptr);
  EXPECT_TRUE(none.glyphs.empty());
  EXPECT_EQ(text_width(none, FontId::Bold, "Quavermix", 20), 0u);
  draw_text(view(), none, FontId::Bold, "Quavermix", 20, 10, 10, 0xFFFFFFFF, 480);
  EXPECT_EQ(canvas_, std::vector<std::uint8_t>(kCanvasBytes, 0));
}

}  // namespace
}  // namespace quavermix::daemon
