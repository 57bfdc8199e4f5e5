// Drawing primitives: the blend rule, clipping at the surface edges, and the shapes.
#include <gtest/gtest.h>

#include <algorithm>

#include "ui/fb/blend.hpp"
#include "ui/fb/icons.hpp"
#include "ui/fb/surface.hpp"
#include "ui/fb/tests/painted_box.hpp"
#include "ui/fb/thumbnail.hpp"

namespace quavermix::ui {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kRed = 0xFFFF0000;

using Box = PaintedBox;

TEST(Blend, IntegerFormulaPerByte) {
  struct Case {
    std::uint32_t c, d, a, want;
  } cases[] = {
      {0xFFFFFFFF, 0xFF000000, 128, 0xFF808080},  // (255*128 + 127) / 255 = 128
      {0x00C8C8C8, 0x00646464, 64, 0xFF7D7D7D},   // (200*64 + 100*191 + 127) / 255 = 125
      {0xFF0000FF, 0x00FF0000, 1, 0xFFFE0001},    // bytes are independent, alpha ignored
      {0x00102030, 0x00A0B0C0, 0, 0x00A0B0C0},    // no coverage keeps the pixel as it was
      {0x00102030, 0x00A0B0C0, 255, 0x00102030},  // full coverage writes the colour as packed
      {0x00102030, 0x00A0B0C0, 254, 0xFF112131},
  };
  for (const auto& c : cases) EXPECT_EQ(cover(c.c, c.d, c.a), c.want) << c.a;

  struct Frac {
    float f;
    std::uint32_t a;
  } fracs[] = {{-0.5f, 0}, {0.0f, 0}, {0.003f, 0}, {0.5f, 127}, {0.999f, 254}, {1.0f, 255}, {7.0f, 255}};
  for (const auto& f : fracs) EXPECT_EQ(coverage(f.f), f.a) << f.f;
}

TEST(FillRect, ClipsToTheSurface) {
  struct Case {
    std::int32_t x, y, w, h;
    Box want;
  } cases[] = {
      {2, 1, 3, 2, {2, 1, 4, 2, 6}},
      {-2, -3, 4, 5, {0, 0, 1, 1, 4}},
      {8, 6, 10, 10, {8, 6, 9, 7, 4}},  // 10 x 8 surface
      {-100, 3, 1000, 1, {0, 3, 9, 3, 10}},
      {3, 3, 0, 4, {}},
      {3, 3, -2, 4, {}},
      {10, 0, 5, 5, {}},
      {-5, 0, 5, 5, {}},
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, {}},
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, {}},
  };
  for (const auto& c : cases) {
    Surface s(10, 8);
    s.fill_rect(c.x, c.y, c.w, c.h, kRed);
    EXPECT_EQ(painted(s), c.want) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
}

// Every primitive hanging over the surface's edges stays inside it: nothing wraps into the
// opposite side of a row.
TEST(Clipping, NoPrimitiveWrapsAroundARow) {
  using Draw = void (*)(Surface&, std::int32_t);  // draws around column `cx`
  Draw draws[] = {
      [](Surface& s, std::int32_t cx) { s.fill_rect(cx - 4, 2, 8, 12, kWhite); },
      [](Surface& s, std::int32_t cx) { s.fill_round_rect(cx - 5, -3, 10, 22, 4, kWhite); },
      [](Surface& s, std::int32_t cx) { s.fill_circle(cx, 8, 6, kWhite); },
      [](Surface& s, std::int32_t cx) {
        s.fill_triangle(cx - 5.5f, -2.0f, cx + 5.5f, 8.0f, cx - 5.5f, 19.0f, kWhite);
      },
      [](Surface& s, std::int32_t cx) { s.draw_line(cx - 5.0f, -3.0f, cx + 5.0f, 19.0f, 3.0f, kWhite); },
      [](Surface& s, std::int32_t cx) {
        Thumbnail t{8, 30, std::vector<std::uint32_t>(240, kRed)};
        s.draw_image_scaled(t, cx - 4, -4, 8, true);
        s.draw_image_scaled(t, cx - 3, 10, 7, false);
        s.blit_rounded(t, cx - 4, -7, 3);
        s.blit_image(t, cx - 4, -7);
      },
      [](Surface& s, std::int32_t cx) { draw_music_note_icon(s, cx, 8, 9, kWhite); },
  };
  int i = 0;
  for (Draw draw : draws) {
    Surface right(16, 16), left(16, 16);
    // Each shape reaches at most 7 columns from its centre.
    draw(right, 15);  // over the right edge: columns 0-7 stay untouched
    draw(left, 0);    // over the left edge: columns 8-15 stay untouched
    for (std::size_t y = 0; y < 16; ++y) {
      for (std::size_t x = 0; x < 8; ++x) EXPECT_EQ(right.at(x, y), 0u) << "draw " << i << " at " << x << "," << y;
      for (std::size_t x = 8; x < 16; ++x) EXPECT_EQ(left.at(x, y), 0u) << "draw " << i << " at " << x << "," << y;
    }
    EXPECT_GT(painted(right).count, 0u) << i;
    EXPECT_GT(painted(left).count, 0u) << i;
    ++i;
  }
}

TEST(Dim, DarkensAboveTheFooterOnly) {
  Surface s(1300, 700);
  std::fill(s.pixels.begin(), s.pixels.end(), 0x00646464);
  s.dim(0xFF000000);
  EXPECT_EQ(s.at(0, 0), 0xFF1C1C1Cu);  // (100*71 + 127) / 255 = 28
  EXPECT_EQ(s.at(1279, 679), 0xFF1C1C1Cu);
  EXPECT_EQ(s.at(1280, 0), 0x00646464u);
  EXPECT_EQ(s.at(0, 680), 0x00646464u);
  Surface small(5, 5);
  small.dim(0xFFFFFFFF);
  EXPECT_EQ(small.at(4, 4), 0xFFB8B8B8u);  // (0*71 + 255*184 + 127) / 255 = 184
}

TEST(RoundRect, DegenerateCasesAreFillRectAndCirclesAreRound) {
  struct Case {
    std::int32_t w, h, r;
  } cases[] = {{10, 6, 0}, {1, 9, 5}, {9, 1, 5}, {0, 0, 3}, {7, 7, -2}};
  for (const auto& c : cases) {
    Surface a(20, 20), b(20, 20);
    a.fill_round_rect(3, 4, c.w, c.h, c.r, kRed);
    b.fill_rect(3, 4, c.w, c.h, kRed);
    EXPECT_EQ(a.pixels, b.pixels) << c.w << "x" << c.h << " r" << c.r;
  }

  Surface c(200, 200);
  c.fill_circle(96, 100, 16, kWhite);
  EXPECT_EQ(painted(c).left, 80);
  EXPECT_EQ(painted(c).right, 111);
  EXPECT_EQ(painted(c).top, 84);
  EXPECT_EQ(painted(c).bottom, 115);

  Surface r(30, 30), circle(30, 30);
  r.fill_round_rect(4, 4, 22, 22, 11, kWhite);
  circle.fill_circle(15, 15, 11, kWhite);
  EXPECT_EQ(r.pixels, circle.pixels);
  for (std::size_t y = 0; y < 30; ++y)
    for (std::size_t x = 0; x < 30; ++x) {
      EXPECT_EQ(r.at(x, y), r.at(29 - x, y)) << x << "," << y;  // symmetric about x = 15
      EXPECT_EQ(r.at(x, y), r.at(x, 29 - y)) << x << "," << y;  // and about y = 15
    }
  EXPECT_EQ(r.at(15, 15), kWhite);
  EXPECT_EQ(r.at(4, 4), 0u);  // the corner is cut
  EXPECT_EQ(r.at(4, 14), cover(kWhite, 0, 252));  // 11 - sqrt(121 - 0.25) inset
  EXPECT_EQ(r.at(5, 14), kWhite);
}

TEST(Triangle, ScanLinesWithBlendedEnds) {
  // Right triangle (0,0) (10,0) (0,10): row i spans x 0 to 9.5 - i.
  Surface s(12, 12);
  s.fill_triangle(0, 0, 10, 0, 0, 10, kWhite);
  EXPECT_EQ(s.at(8, 0), kWhite);
  EXPECT_EQ(s.at(9, 0), cover(kWhite, 0, 127));
  EXPECT_EQ(s.at(10, 0), 0u);
  EXPECT_EQ(s.at(0, 9), cover(kWhite, 0, 127));
  EXPECT_EQ(s.at(1, 9), 0u);
  EXPECT_EQ(s.at(0, 10), 0u);
  // Flat or degenerate triangles draw nothing.
  Surface flat(12, 12);
  flat.fill_triangle(0, 5, 10, 5, 4, 5, kWhite);
  EXPECT_EQ(painted(flat).count, 0u);
}

TEST(Line, DiscsAlongTheSegment) {
  Surface s(20, 12);
  s.draw_line(2, 5, 12, 5, 2, kWhite);
  EXPECT_EQ(s.at(7, 4), kWhite);  // pixel centres 0.5 from the line are fully covered
  EXPECT_EQ(s.at(7, 5), kWhite);
  EXPECT_EQ(s.at(7, 3), 0u);      // 1.5 away: coverage 0
  EXPECT_EQ(s.at(7, 6), 0u);
  EXPECT_EQ(s.at(16, 5), 0u);
  // A zero-length line is one disc.
  Surface dot(10, 10);
  dot.draw_line(5, 5, 5, 5, 4, kWhite);
  EXPECT_EQ(painted(dot).left, 3);
  EXPECT_EQ(painted(dot).right, 6);
}

TEST(Images, CopyScaleAndMask) {
  Thumbnail img{2, 2, {1, 2, 3, 4}};
  Surface s(5, 4);
  s.blit_image(img, 4, 3);  // only the top-left pixel is visible
  EXPECT_EQ(s.at(4, 3), 1u);
  EXPECT_EQ(painted(s).count, 1u);

  Surface scaled(6, 6);
  scaled.draw_image_scaled(img, 1, 1, 4, false);
  EXPECT_EQ(scaled.at(1, 1), 1u);
  EXPECT_EQ(scaled.at(2, 2), 1u);
  EXPECT_EQ(scaled.at(3, 1), 2u);
  EXPECT_EQ(scaled.at(4, 4), 4u);
  EXPECT_EQ(scaled.at(5, 5), 0u);

  Thumbnail solid{8, 8, std::vector<std::uint32_t>(64, kRed)};
  Surface round(8, 8);
  round.draw_image_scaled(solid, 0, 0, 8, true);
  EXPECT_EQ(round.at(0, 0), 0u);  // 4.95 from the centre of a radius-4 disc
  EXPECT_EQ(round.at(3, 3), kRed);
  EXPECT_EQ(round.at(0, 3), cover(kRed, 0, 245));  // 3.54 away: f = 0.96

  Surface rounded(8, 8);
  rounded.blit_rounded(solid, 0, 0, 3);
  EXPECT_EQ(rounded.at(0, 0), 0u);
  EXPECT_EQ(rounded.at(7, 7), 0u);
  EXPECT_EQ(rounded.at(3, 0), kRed);
  EXPECT_EQ(rounded.at(0, 3), kRed);

  Thumbnail broken{4, 4, {1, 2}};  // fewer pixels than its size says: nothing is drawn
  const std::vector<std::uint32_t> before = s.pixels;
  s.blit_image(broken, 0, 0);
  EXPECT_EQ(s.pixels, before);
  s.draw_image_scaled(broken, 0, 0, 3, true);
  EXPECT_EQ(s.pixels, before);
  s.blit_rounded(broken, 0, 0, 1);
  EXPECT_EQ(s.pixels, before);
}

TEST(Icons, ShapesWhereTheyBelong) {
  Surface pause(40, 40);
  draw_pause_icon(pause, 20, 20, 7, kWhite);  // bars 2 wide at x 15 and 23, y 13-26
  EXPECT_EQ(painted(pause), (Box{15, 13, 24, 26, 2 * 2 * 14}));

  Surface next(40, 40);
  draw_next_icon(next, 20, 20, 9, kWhite);  // bar at cx + 54 / 10, 2 wide
  EXPECT_EQ(next.at(25, 11), kWhite);
  EXPECT_EQ(next.at(26, 28), kWhite);
  EXPECT_EQ(next.at(27, 20), 0u);

  Surface prev(40, 40);
  draw_prev_icon(prev, 20, 20, 9, kWhite);  // mirror image: bar at cx - 5 - 2
  EXPECT_EQ(prev.at(13, 11), kWhite);
  EXPECT_EQ(prev.at(14, 28), kWhite);
  EXPECT_EQ(prev.at(12, 20), 0u);

  Surface play(40, 40), speaker(40, 40);
  draw_play_icon(play, 20, 20, 7, kWhite);
  draw_speaker_icon(speaker, 20, 20, 7, kWhite);
  Box p = painted(play);
  EXPECT_GE(p.left, 14);
  EXPECT_LE(p.right, 27);
  EXPECT_EQ(play.at(20, 20), kWhite);
  EXPECT_EQ(speaker.at(14, 19), kWhite);  // the square part
  EXPECT_GT(painted(speaker).right, 24);   // the sound wave
}

}  // namespace
}  // namespace quavermix::ui
