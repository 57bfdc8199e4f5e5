/*
 * Tests load_fonts against a temporary folder filled with copies of the real main fonts, and skips
 * when those fonts are not installed. Fallback candidates are placed in a fallback subfolder. The
 * tests expect only a.ttf and b.otf to load, in name order. They expect c.TTF, d.txt and an
 * unreadable entry to be left out without a message. Files that cannot be parsed, or have no
 * outlines, should only write a line to err, while a bad main font makes the whole load fail with
 * an error naming its path.
 */
#include "ui/text/font_files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ui/platform/tests/temp_dir.hpp"
#include "ui/text/tests/bitmap_font.hpp"

namespace quavermix::ui {
namespace {

// The fonts live in the source tree, not the build tree, so the tests reach them through
// QUAVERMIX_SOURCE_DIR.
const std::filesystem::path kRealFonts = std::filesystem::path(QUAVERMIX_SOURCE_DIR) / "res" / "fonts";

class LoadFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Bold file is the probe: GTEST_SKIP in SetUp skips the test body, so a checkout without
    // fonts is skipped instead of failing.
    if (!std::filesystem::exists(kRealFonts / "BeVietnamPro-Bold.ttf")) GTEST_SKIP() << "run scripts/setup for res/fonts";
    // Each test builds a new fixture, so the TempDir starts empty and copy_file, which throws on
    // an existing target by default, cannot collide.
    for (auto name : kMainFontFiles) std::filesystem::copy_file(kRealFonts / name, fonts / std::string(name));
  }

  // Every fallback is the same DejaVu Sans file under another name, so only the name and extension
  // decide whether and in which order it loads.
  void fallback(const std::string& name) {
    std::filesystem::create_directories(fonts / "fallback");
    std::filesystem::copy_file(kRealFonts / "fallback" / "DejaVuSans.ttf", fonts / "fallback" / name);
  }

  testing::TempDir fonts;
  std::ostringstream err;
};

TEST_F(LoadFonts, MainFontsAndFallbacksInNameOrder) {
  fallback("b.otf");
  fallback("a.ttf");
  fallback("c.TTF");
  fallback("d.txt");
  // 4096 'x' bytes match no format FreeType knows, giving the "unknown file format" warning.
  std::ofstream(fonts / "fallback" / "e.ttf") << std::string(4096, 'x');  // no font format
  // A directory named f.ttf passes the extension check but cannot be read as a file; the expected
  // err text shows it adds no line.
  std::filesystem::create_directories(fonts / "fallback" / "f.ttf");  // cannot be read
  testing::write_bitmap_font(fonts / "fallback" / "g.ttf");          // opens, but has no outlines
  auto loaded = load_fonts(fonts.path(), err);
  ASSERT_TRUE(loaded) << loaded.error();
  // main follows the order of kMainFontFiles, so index 1 is SemiBold and index 2 is Bold.
  ASSERT_EQ(loaded->main.size(), 3u);
  EXPECT_EQ(loaded->main[1].path().filename(), "BeVietnamPro-SemiBold.ttf");
  EXPECT_STREQ(loaded->main[2].face()->style_name, "Bold");
  ASSERT_EQ(loaded->fallback.size(), 2u);
  EXPECT_EQ(loaded->fallback[0].path().filename(), "a.ttf");
  EXPECT_EQ(loaded->fallback[1].path().filename(), "b.otf");
  // FT_Get_Char_Index returns 0 for a missing glyph, so a nonzero index shows the face loaded and
  // maps characters.
  EXPECT_NE(FT_Get_Char_Index(loaded->fallback[0].face(), 0x2190), 0u);  // an arrow DejaVu has
  // Warnings come in name order, each on its own line as "font <path>: <reason>".
  EXPECT_EQ(err.str(), "font " + (fonts / "fallback" / "e.ttf").string() + ": unknown file format\n" +
                          "font " + (fonts / "fallback" / "g.ttf").string() + ": not a scalable outline font\n");
}

TEST_F(LoadFonts, NoFallbackFolderMeansNoFallbacks) {
  auto loaded = load_fonts(fonts.path(), err);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(loaded->fallback.empty());
  EXPECT_TRUE(err.str().empty());
}

TEST_F(LoadFonts, MissingOrBrokenMainFontFails) {
  std::filesystem::remove(fonts / "BeVietnamPro-SemiBold.ttf");
  auto loaded = load_fonts(fonts.path(), err);
  ASSERT_FALSE(loaded);
  // The error is the path, ": " and the system's text for a missing file.
  EXPECT_EQ(loaded.error(), (fonts / "BeVietnamPro-SemiBold.ttf").string() + ": No such file or directory");

  // The same folder is reused: each step replaces the SemiBold file with a worse one, and loaded
  // is reassigned.
  std::ofstream(fonts / "BeVietnamPro-SemiBold.ttf") << std::string(4096, 'x');
  loaded = load_fonts(fonts.path(), err);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), (fonts / "BeVietnamPro-SemiBold.ttf").string() + ": unknown file format");

  testing::write_bitmap_font(fonts / "BeVietnamPro-SemiBold.ttf");
  loaded = load_fonts(fonts.path(), err);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), (fonts / "BeVietnamPro-SemiBold.ttf").string() + ": not a scalable outline font");
}

}  // namespace
}  // namespace quavermix::ui
