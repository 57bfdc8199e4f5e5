/*
 * Measures, fits and draws widget text through the glyph cache. Each character is decoded from
 * UTF-8 and looked up by glyph_cache_get, which rasterises it on a first miss. Measuring adds
 * advances rounded to whole pixels, while drawing moves the pen by the fractional advance.
 * fit_text uses the measured widths to cut a line and append the ellipsis; draw_text fits first,
 * then blends each glyph's coverage into the canvas.
 */
#include "daemon/widget/widget_text.hpp"

#include <cmath>
#include <vector>

#include "ipc/utf8.hpp"

namespace quavermix::daemon {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

// A null glyph (font absent) counts as 0 pixels, which is how a missing font measures 0.
std::uint32_t rounded_advance(const CachedGlyph* g) {
  return g ? static_cast<std::uint32_t>(std::lround(g->advance_width)) : 0;
}

}  // namespace

const CachedGlyph* glyph_cache_get(WidgetText& text, FontId font, std::uint32_t ch, std::uint16_t size) {
  // The font is stored as 0 or 1 in the key's bold byte, so one character at one size is cached
  // once per font.
  const GlyphKey key{ch, static_cast<std::uint8_t>(font), size};
  if (auto it = text.glyphs.find(key); it != text.glyphs.end()) return &it->second;
  std::optional<Font>& f = font == FontId::Bold ? text.font_bold : text.font_regular;
  if (!f) return nullptr;
  // A glyph the rasteriser refuses is cached empty, so it is not asked again.
  return &text.glyphs.emplace(key, f->rasterize(f->glyph_index(ch), size)).first->second;
}

std::uint32_t text_width(WidgetText& text, FontId font, std::string_view s, std::uint16_t size) {
  std::uint32_t w = 0;
  // next_char moves `at` past one character, so the loop steps through whole characters, not
  // bytes.
  for (std::size_t at = 0; at < s.size();) w += rounded_advance(glyph_cache_get(text, font, ipc::next_char(s, at), size));
  return w;
}

std::string fit_text(WidgetText& text, FontId font, std::string_view s, std::uint16_t size, std::uint32_t max_width) {
  // Widths add up per character, so every prefix is measured in one pass.
  std::vector<std::size_t> ends;  // byte end of each character
  std::vector<std::uint64_t> widths;  // width of the prefix ending there
  std::uint64_t total = 0;
  for (std::size_t at = 0; at < s.size();) {
    total += rounded_advance(glyph_cache_get(text, font, ipc::next_char(s, at), size));
    ends.push_back(at);
    widths.push_back(total);
  }
  // Example: advances 7, 8, 6 give prefix widths 7, 15, 21; with max_width 21 the string comes
  // back unchanged.
  if (total <= max_width) return std::string(s);
  const std::uint64_t ellipsis = text_width(text, font, kEllipsis, size);
  std::size_t keep = ends.size();
  while (keep > 0 && widths[keep - 1] + ellipsis > max_width) --keep;
  // ends[keep - 1] is the byte just past the kept character, so the cut never splits a UTF-8
  // sequence.
  std::string out(s.substr(0, keep ? ends[keep - 1] : 0));
  out += kEllipsis;
  return out;
}

void draw_text(CanvasView canvas, WidgetText& text, FontId font, std::string_view s, std::uint16_t size,
               std::uint32_t x, std::int32_t y, std::uint32_t colour, std::uint32_t max_width) {
  if (!(font == FontId::Bold ? text.font_bold : text.font_regular)) return;
  const std::string shown = fit_text(text, font, s, size, max_width);
  // Example: y 10, size 24 gives baseline 34.
  const std::int32_t baseline = y + size;
  // The colour's own alpha is dropped; each pixel's alpha comes from the glyph coverage instead.
  const std::uint32_t rgb_part = colour & 0x00FFFFFFu;
  float pen = static_cast<float>(x);
  for (std::size_t at = 0; at < shown.size();) {
    const CachedGlyph* g = glyph_cache_get(text, font, ipc::next_char(shown, at), size);
    // `at` was already advanced by next_char, so skipping moves on to the next character.
    if (!g) continue;
    const std::int32_t left = static_cast<std::int32_t>(std::trunc(pen)) + g->xmin;
    // Example: baseline 34, ymin -5, height 20 gives top 19.
    const std::int32_t top = baseline - (g->ymin + static_cast<std::int32_t>(g->height));
    const std::uint8_t* c = g->coverage.data();
    for (std::uint32_t r = 0; r < g->height; ++r)
      for (std::uint32_t col = 0; col < g->width; ++col, ++c)
        if (*c != 0)
          blend_pixel(canvas, left + static_cast<std::int32_t>(col), top + static_cast<std::int32_t>(r),
                      std::uint32_t{*c} << 24 | rgb_part);
    // The fractional advance accumulates in the float pen, so per-glyph rounding does not drift
    // along the line.
    pen += g->advance_width;
  }
}

}  // namespace quavermix::daemon
