// Anti-aliased shapes from float coordinates: triangles by scan line, lines as discs.
#include <algorithm>
#include <cmath>

#include "ui/fb/blend.hpp"
#include "ui/fb/surface.hpp"

namespace quavermix::ui {
namespace {

// Float to a pixel index without overflow for far-off coordinates (they clip anyway).
std::int64_t to_index(float v) {
  // The negated comparison also sends NaN to the low bound. Clamping to ±1e9 keeps the int64
  // conversion defined; callers clip these values to the surface.
  if (!(v > -1e9f)) return -1000000000;
  if (v > 1e9f) return 1000000000;
  return static_cast<std::int64_t>(v);
}

}  // namespace

void Surface::fill_triangle(float x0, float y0, float x1, float y1, float x2, float y2, std::uint32_t colour) {
  const float xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
  const float ymin = std::min({y0, y1, y2}), ymax = std::max({y0, y1, y2});
  // Rows outside the surface cross nothing visible.
  const std::int64_t first = std::max<std::int64_t>(to_index(std::floor(ymin)), 0);
  // last is exclusive: rows from floor(ymin) to below ceil(ymax), limited to the surface.
  const std::int64_t last = std::min<std::int64_t>(to_index(std::ceil(ymax)), static_cast<std::int64_t>(height));
  for (std::int64_t i = first; i < last; ++i) {
    const float yc = static_cast<float>(i) + 0.5f;
    float cross[2];
    int found = 0;
    // Each edge is tested half-open, from its lower y up to but not including its upper y. A
    // horizontal edge therefore never matches (no division by zero), and a vertex shared by two
    // edges is counted once. A row needs exactly two crossings.
    for (int e = 0; e < 3 && found < 2; ++e) {
      const float ax = xs[e], ay = ys[e], bx = xs[(e + 1) % 3], by = ys[(e + 1) % 3];
      if ((ay <= yc && yc < by) || (by <= yc && yc < ay)) cross[found++] = ax + (yc - ay) / (by - ay) * (bx - ax);
    }
    if (found < 2) continue;
    const float xa = std::min(cross[0], cross[1]), xb = std::max(cross[0], cross[1]);
    // Columns s to e-1 lie fully inside and are filled plainly. Pixel s-1 gets coverage s - xa and
    // pixel e gets xb - e. For (0,0) (10,0) (0,10) on row 3: xb = 6.5, so columns 0-5 are filled
    // and column 6 gets coverage 127. When both crossings fall in one pixel, both plots blend onto
    // it.
    const std::int64_t s = to_index(std::ceil(xa)), e = to_index(std::floor(xb));
    const std::int64_t lo = std::max<std::int64_t>(s, 0);
    const std::int64_t hi = std::min<std::int64_t>(e, static_cast<std::int64_t>(width));
    if (lo < hi) std::fill(pixels.begin() + i * static_cast<std::int64_t>(width) + lo,
                           pixels.begin() + i * static_cast<std::int64_t>(width) + hi, colour);
    plot(s - 1, i, colour, coverage((static_cast<float>(s) - xa)));
    plot(e, i, colour, coverage(xb - static_cast<float>(e)));
  }
}

void Surface::draw_line(float x1, float y1, float x2, float y2, float thickness, std::uint32_t colour) {
  const float dx = x2 - x1, dy = y2 - y1;
  const float len = std::sqrt(dx * dx + dy * dy);
  // Disc centres are at most half a pixel apart; a zero-length line still stamps three discs, all
  // at the same spot.
  const float steps = std::max(len, 1.0f) * 2.0f;
  // A line longer than the screen many times over is a caller's mistake; keep it bounded.
  if (!(steps < 1e6f)) return;
  const auto n = static_cast<std::int64_t>(steps);
  const float rr = thickness / 2.0f;
  // A pixel under several discs is blended once per disc, so partly covered edge pixels move
  // further towards colour than a single disc's coverage would give.
  for (std::int64_t o = 0; o <= n; ++o) {
    const float t = static_cast<float>(o) / static_cast<float>(n);
    const float cx = x1 + t * dx, cy = y1 + t * dy;
    const std::int64_t j0 = to_index(std::floor(cy - rr)), j1 = to_index(std::ceil(cy + rr));
    const std::int64_t k0 = to_index(std::floor(cx - rr)), k1 = to_index(std::ceil(cx + rr));
    for (std::int64_t j = std::max<std::int64_t>(j0, 0); j <= std::min<std::int64_t>(j1, static_cast<std::int64_t>(height) - 1); ++j) {
      for (std::int64_t k = std::max<std::int64_t>(k0, 0); k <= std::min<std::int64_t>(k1, static_cast<std::int64_t>(width) - 1); ++k) {
        const float px = static_cast<float>(k) + 0.5f - cx, py = static_cast<float>(j) + 0.5f - cy;
        // Coverage is radius + 0.5 minus the distance from the pixel centre. With thickness 2, a
        // centre 0.5 away gets 1.0 and one 1.5 away gets 0, which is skipped.
        const float f = std::clamp(rr + 0.5f - std::sqrt(px * px + py * py), 0.0f, 1.0f);
        if (f > 0.0f) plot(k, j, colour, coverage(f));
      }
    }
  }
}

}  // namespace quavermix::ui
