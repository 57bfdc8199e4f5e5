// The text engine against the real fonts of res/fonts (scripts/setup puts them there).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ipc/utf8.hpp"
#include "ui/fb/tests/painted_box.hpp"
#include "ui/text/font_set.hpp"

namespace quavermix::ui {
namespace {

namespace fs = std::filesystem;

const fs::path kFonts = fs::path(QUAVERMIX_SOURCE_DIR) / "res" / "fonts";
const fs::path kDejaVu = kFonts / "fallback" / "DejaVuSans.ttf";
constexpr std::uint32_t kNote = 0x266A;     // ♪: not in Be Vietnam Pro, in DejaVu Sans
constexpr std::uint32_t kEmSpace = 0x2003;  // white space, also only in DejaVu Sans
constexpr std::uint32_t kHan = 0x4E2D;      // in neither
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

Font must_load(const fs::path& path) {
  static const auto library = FontLibrary::create();
  if (!library) throw std::runtime_error(library.error());
  auto font = load_font_file(*library, path);
  if (!font) throw std::runtime_error(font.error() + " (run scripts/setup)");
  return std::move(font).value();
}

std::array<Font, 3> main_fonts() {
  return {must_load(kFonts / kMainFontFiles[0]), must_load(kFonts / kMainFontFiles[1]),
          must_load(kFonts / kMainFontFiles[2])};
}

// The installed set: three main fonts and DejaVu Sans as the only fallback.
FontSet& fonts() {
  static FontSet set = [] {
    std::ostringstream warnings;
    auto loaded = FontSet::load(kFonts, warnings);
    if (!loaded) throw std::runtime_error(loaded.error() + " (run scripts/setup)");
    return std::move(loaded).value();
  }();
  return set;
}

std::string utf8(std::uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6), out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | c >> 12), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
        out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TEST(TextMeasure, WidthMatchesDrawnPenAndRoundsOnce) {
  struct Case {
    const char* text;
    std::uint16_t size;
    std::uint8_t style;
  } cases[] = {
      {"Hello world", 15, 0}, {"Đang phát trên loa", 20, 1}, {"TUYỂN TẬP", 11, 2}, {"3:07", 12, 0}, {"", 15, 0},
  };
  for (const auto& c : cases) {
    Surface s(400, 60);
    EXPECT_EQ(fonts().text_width(c.text, c.size, c.style),
              fonts().draw_text(s, c.text, 7, 5, c.size, c.style, kWhite))
        << c.text;
  }
  // 'i' is 4.488 px wide at 17: seven of them are 31 px, not 7 x 4.
  EXPECT_EQ(fonts().text_width("iiiiiii", 17, 0), 31);
  EXPECT_LT(fonts().text_width("Hello world", 15, 0), fonts().text_width("Hello world", 15, 2));
  EXPECT_NEAR(fonts().text_width("Hello world", 30, 0), 2 * fonts().text_width("Hello world", 15, 0), 2);
}

TEST(TextMeasure, CacheHoldsOneGlyphPerCharFontStyleAndSize) {
  FontSet set(main_fonts(), {});
  const CachedGlyph& a = set.glyph(0, 'A', 20);
  EXPECT_EQ(&a, &set.glyph(0, 'A', 20));
  EXPECT_EQ(set.cached_glyphs(), 1u);
  set.text_width("AAA", 20, 0);
  EXPECT_EQ(set.cached_glyphs(), 1u);
  set.text_width("A", 21, 0);
  set.text_width("A", 20, 1);
  EXPECT_EQ(set.cached_glyphs(), 3u);
}

TEST(TextDraw, GlyphsSitOnTheMainFontBaseline) {
  // Be Vietnam Pro has ascent = units per em, so the baseline is y + size; an 'H' ends on it.
  Surface s(200, 100);
  fonts().draw_text(s, "H", 10, 20, 40, 0, kWhite);
  PaintedBox b = painted(s);
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b.bottom, 20 + 40 - 1);
  EXPECT_NEAR(b.left, 10 + fonts().glyph(0, 'H', 40).xmin, 1);
}

TEST(TextDraw, AlignedTextEndsOrCentresWhereAsked) {
  const std::string text = "Đang phát";
  const std::int32_t w = fonts().text_width(text, 15, 0);
  Surface right(300, 40), centred(300, 40), left(300, 40);
  fonts().draw_text_right(right, text, 250, 5, 15, 0, kWhite);
  fonts().draw_text_centred(centred, text, 150, 5, 15, 0, kWhite);
  fonts().draw_text(left, text, 250 - w, 5, 15, 0, kWhite);
  EXPECT_EQ(right.pixels, left.pixels);
  Surface manual(300, 40);
  fonts().draw_text(manual, text, 150 - w / 2, 5, 15, 0, kWhite);
  EXPECT_EQ(centred.pixels, manual.pixels);
  EXPECT_LE(painted(right).right, 250);
}

TEST(TextDraw, ClipsAtEveryEdge) {
  // A glyph hanging over an edge draws its visible part and nothing past a row's end (a wrap
  // would show up at the opposite side).
  struct Case {
    std::int32_t x, y;
    std::int64_t min_left, max_right;  // where ink may be
  } cases[] = {
      {-10, 10, 0, 20}, {88, 10, 80, 99}, {20, -12, 15, 60}, {20, 35, 15, 60},
  };
  for (const auto& c : cases) {
    Surface s(100, 50);
    fonts().draw_text(s, "W", c.x, c.y, 24, 2, kWhite);
    PaintedBox b = painted(s);
    ASSERT_FALSE(b.empty()) << c.x << "," << c.y;
    EXPECT_GE(b.left, c.min_left) << c.x << "," << c.y;
    EXPECT_LE(b.right, c.max_right) << c.x << "," << c.y;
  }
  for (std::int32_t far : {-100000, 100000}) {
    Surface s(100, 50);
    fonts().draw_text(s, "WWWW", far, far, 24, 2, kWhite);
    EXPECT_TRUE(painted(s).empty());
  }
}

TEST(TextFit, CutsWithAnEllipsisMeasuringEachCharacterAlone) {
  // Widths at 15 regular: "…" 11, H 11, e 9, l 4, o 10, space 3, w 13, r 6; the whole text 83.
  struct Case {
    std::int32_t max;
    const char* want;
  } cases[] = {
      {83, "Hello world"},      {500, "Hello world"},    {82, "Hello wor\u2026"},
      {22, "H\u2026"},          {21, "\u2026"},          {0, "\u2026"},
      {-5, "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(fonts().fit_text("Hello world", 15, 0, c.max), c.want) << c.max;

  // Multi-byte characters are cut whole.
  for (std::int32_t max = 0; max < 140; max += 7) {
    std::string cut = fonts().fit_text("Đang phát trên loa", 15, 0, max);
    ASSERT_TRUE(ipc::is_valid_utf8(cut)) << max;
    EXPECT_LE(fonts().text_width(cut, 15, 0), std::max(max, 11) + 2) << max;
  }

  Surface a(200, 40), b(200, 40);
  fonts().draw_text_fit(a, "Hello world", 3, 3, 15, 0, kWhite, 82);
  fonts().draw_text(b, "Hello wor\u2026", 3, 3, 15, 0, kWhite);
  EXPECT_EQ(a.pixels, b.pixels);
}

TEST(TextWrap, BreaksAtWhiteSpaceMeasuredAt17Regular) {
  // At 17 regular: "one two" 68, "three" 44, "four five" 69.
  struct Case {
    const char* text;
    std::int32_t max;
    std::vector<std::string> want;
  } cases[] = {
      {"", 100, {}},
      {" \t\n\u3000 ", 100, {}},
      {"one", 1, {"one"}},
      {"  one   two\tthree ", 1000, {"one two three"}},
      {"one two three four five six", 80, {"one two", "three", "four five", "six"}},
      {"one two three", 68, {"one two", "three"}},
      {"one two three", 67, {"one", "two", "three"}},
      {"supercalifragilistic x", 20, {"supercalifragilistic", "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(fonts().wrap_words(c.text, c.max), c.want) << c.text;

  // The connect screen's introduction at 560.
  const std::string intro =
      "Lần đầu dùng, hãy chọn máy này từ app Spotify trên điện thoại. Máy sẽ nhớ đăng nhập cho những lần sau.";
  auto lines = fonts().wrap_words(intro, 560);
  EXPECT_EQ(lines, (std::vector<std::string>{"Lần đầu dùng, hãy chọn máy này từ app Spotify trên điện thoại.",
                                             "Máy sẽ nhớ đăng nhập cho những lần sau."}));
}

TEST(TextFallback, MissingCharactersComeFromTheFirstFallbackThatHasThem) {
  // Fallback 0 is another copy of the main family (lacks ♪), fallback 1 is DejaVu Sans.
  std::vector<Font> fallbacks;
  fallbacks.push_back(must_load(kFonts / kMainFontFiles[0]));
  fallbacks.push_back(must_load(kDejaVu));
  FontSet set(main_fonts(), std::move(fallbacks));
  struct Case {
    std::uint8_t style;
    std::uint32_t ch;
    std::uint8_t font;
  } cases[] = {
      {0, 'A', 0},      {2, 'A', 2},       {1, 0x1EA0, 1},  // Ạ is in the main family
      {0, kNote, 4},    {2, kNote, 4},
      {1, kEmSpace, 1},  // white space never goes to a fallback
      {0, ' ', 0},      {0, kHan, 0},      {2, kHan, 2},    // nobody has it: the main font's box
  };
  for (const auto& c : cases) EXPECT_EQ(set.font_for(c.style, c.ch), c.font) << std::hex << c.ch;

  // Drawn from DejaVu Sans, but on Be Vietnam Pro's baseline (y + size), not DejaVu's
  // (y + 0.93 size).
  Surface s(200, 120);
  const CachedGlyph& g = set.glyph(0, kNote, 60);
  ASSERT_GT(g.height, 0u);
  set.draw_text(s, utf8(kNote), 20, 10, 60, 0, kWhite);
  PaintedBox b = painted(s);
  EXPECT_EQ(b.bottom, 10 + 60 - g.ymin - 1);
  EXPECT_EQ(b.top, 10 + 60 - g.ymin - static_cast<std::int64_t>(g.height));
}

class FontFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quavermix-fonts-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "fallback");
    for (std::string_view name : kMainFontFiles) fs::copy_file(kFonts / name, dir_ / name);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FontFolder, FallbacksLoadInNameOrderWithTheRightExtensions) {
  const fs::path fb = dir_ / "fallback";
  fs::copy_file(kDejaVu, fb / "b.otf");
  fs::copy_file(kFonts / kMainFontFiles[0], fb / "a.ttf");
  fs::copy_file(kDejaVu, fb / "c.TTF");
  fs::copy_file(kDejaVu, fb / "d.txt");
  std::ofstream(fb / "bad.ttf") << "not a font";
  fs::create_directory(fb / "e.ttf");  // cannot be read: skipped silently
  std::ostringstream warnings;
  auto set = FontSet::load(dir_, warnings);
  ASSERT_TRUE(set) << set.error();
  EXPECT_EQ(set->fallback_count(), 2u);
  EXPECT_EQ(set->font_for(0, kNote), 4);  // a.ttf first (no ♪), then b.otf
  const std::string w = warnings.str();
  EXPECT_EQ(w.rfind("font " + (fb / "bad.ttf").string() + ": ", 0), 0u) << w;
  EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 1) << w;
}

TEST_F(FontFolder, MissingMainFontIsAnErrorNamingItsPath) {
  fs::remove(dir_ / "BeVietnamPro-SemiBold.ttf");
  fs::remove_all(dir_ / "fallback");  // no fallback folder is fine on its own
  std::ostringstream warnings;
  auto set = FontSet::load(dir_, warnings);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().rfind((dir_ / "BeVietnamPro-SemiBold.ttf").string() + ": ", 0), 0u) << set.error();
  std::ofstream(dir_ / "BeVietnamPro-SemiBold.ttf") << "garbage";
  set = FontSet::load(dir_, warnings);
  ASSERT_FALSE(set);
  EXPECT_NE(set.error().find("SemiBold.ttf: "), std::string::npos);
  EXPECT_TRUE(warnings.str().empty());
}

}  // namespace
}  // namespace quavermix::ui
