/*
 * The text engine: glyph asks font_for which face covers a character, then rasterises through that
 * face once per key and serves later calls from cache_. draw_text walks UTF-8 text, places each
 * cached raster against a baseline derived from the main face's hhea ascent, and blends its
 * coverage into the surface with clipping. text_width, fit_text and wrap_words measure with the
 * same cached advances, so measuring also fills the cache.
 */
#include "ui/text/font_set.hpp"

#include <algorithm>
#include <cmath>

#include "ipc/utf8.hpp"
#include "ui/fb/blend.hpp"

namespace quavermix::ui {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

// Any style above 2 draws with Bold, while the cache key keeps the style that was asked for.
std::uint8_t main_index(std::uint8_t style) { return std::min<std::uint8_t>(style, 2); }

// Calls f(ch) for every character of the text, in order.
template <class F>
void for_each_char(std::string_view text, F&& f) {
  // next_char advances at past the character it decodes.
  for (std::size_t at = 0; at < text.size();) f(ipc::next_char(text, at));
}

}  // namespace

FontSet::FontSet(std::array<Font, 3> main, std::vector<Font> fallbacks)
    : main_(std::move(main)), fallbacks_(std::move(fallbacks)) {}

Result<FontSet> FontSet::make(LoadedFonts fonts) {
  if (fonts.main.size() != 3) return Error{"three main fonts expected"};
  return FontSet({std::move(fonts.main[0]), std::move(fonts.main[1]), std::move(fonts.main[2])},
                 std::move(fonts.fallback));
}

Result<FontSet> FontSet::load(const std::filesystem::path& fonts_dir, std::ostream& warnings) {
  auto loaded = load_fonts(fonts_dir, warnings);
  if (!loaded) return Error{loaded.error()};
  return make(std::move(loaded).value());
}

// 0 to 2 pick a main weight; 3 and above index fallbacks_ from 0.
Font& FontSet::font(std::uint8_t index) { return index < 3 ? main_[index] : fallbacks_[index - 3]; }

std::uint8_t FontSet::font_for(std::uint8_t style, std::uint32_t ch) const {
  const std::uint8_t s = main_index(style);
  // Spaces always use the main font, so a fallback never decides how wide a space is.
  if (ipc::is_unicode_space(ch) || main_[s].glyph_index(ch) != 0) return s;
  // At most 253 fallbacks are searched, so 3 + i stays within 255 for the uint8 index.
  for (std::size_t i = 0; i < fallbacks_.size() && i < 253; ++i)
    if (fallbacks_[i].glyph_index(ch) != 0) return static_cast<std::uint8_t>(3 + i);
  return s;  // drawn with the main font's missing-glyph shape
}

const CachedGlyph& FontSet::glyph(std::uint8_t style, std::uint32_t ch, std::uint16_t size) {
  const std::uint8_t used = font_for(style, ch);
  // Both the face used and the style asked for are in the key, since a character drawn by a
  // fallback is cached once per style.
  const GlyphKey key{ch, used, style, size};
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  Font& f = font(used);
  // The returned reference stays valid as the map grows, because unordered_map rehashing does not
  // move its elements.
  return cache_.emplace(key, f.rasterize(f.glyph_index(ch), size)).first->second;
}

float FontSet::baseline(std::int32_t y, std::uint16_t size, std::uint8_t style) const {
  const Font& f = main_[main_index(style)];
  const float top = static_cast<float>(y), px = static_cast<float>(size);
  // Ascent in font units scaled to pixels: ascent 1900, 2000 units per em and size 20 put the
  // baseline 19 pixels below y.
  if (auto ascent = f.ascent()) return top + *ascent * px / static_cast<float>(f.units_per_em());
  // Without an hhea table the baseline is 80 percent of the size down.
  return top + 0.8f * px;
}

std::int32_t FontSet::draw_text(Surface& s, std::string_view text, std::int32_t x, std::int32_t y,
                                std::uint16_t size, std::uint8_t style, std::uint32_t colour) {
  const float base = baseline(y, size, style);
  const float start = static_cast<float>(x);
  float pen = start;
  const auto sw = static_cast<std::int64_t>(s.width), sh = static_cast<std::int64_t>(s.height);
  for_each_char(text, [&](std::uint32_t ch) {
    const CachedGlyph& g = glyph(style, ch, size);
    // The pen stays fractional and each glyph's left edge is rounded on its own, so rounding
    // errors do not add up along the line.
    const auto left = static_cast<std::int64_t>(std::round(pen + static_cast<float>(g.xmin)));
    // The raster's top row: base 30, height 15 and ymin -3 give row 18.
    const auto top = static_cast<std::int64_t>(
        std::round(base - static_cast<float>(g.height) - static_cast<float>(g.ymin)));
    for (std::uint32_t row = 0; row < g.height; ++row) {
      const std::int64_t py = top + row;
      if (py < 0 || py >= sh) continue;
      const std::uint8_t* cov = g.coverage.data() + std::size_t{row} * g.width;
      std::uint32_t* dst = s.pixels.data() + py * sw;
      // Clips columns to the surface: c0 skips columns left of 0, c1 stops at the right edge.
      const std::int64_t c0 = std::max<std::int64_t>(0, -left);
      const std::int64_t c1 = std::min<std::int64_t>(g.width, sw - left);
      for (std::int64_t col = c0; col < c1; ++col) {
        const std::uint32_t a = cov[col];
        if (a != 0) dst[left + col] = cover(colour, dst[left + col], a);
      }
    }
    pen += g.advance_width;
  });
  // The rounded sum of unrounded advances, the same figure text_width gives.
  return static_cast<std::int32_t>(std::round(pen - start));
}

std::int32_t FontSet::text_width(std::string_view text, std::uint16_t size, std::uint8_t style) {
  float sum = 0;
  for_each_char(text, [&](std::uint32_t ch) { sum += glyph(style, ch, size).advance_width; });
  return static_cast<std::int32_t>(std::round(sum));
}

std::int32_t FontSet::draw_text_right(Surface& s, std::string_view text, std::int32_t right, std::int32_t y,
                                      std::uint16_t size, std::uint8_t style, std::uint32_t colour) {
  return draw_text(s, text, right - text_width(text, size, style), y, size, style, colour);
}

std::int32_t FontSet::draw_text_centred(Surface& s, std::string_view text, std::int32_t centre, std::int32_t y,
                                        std::uint16_t size, std::uint8_t style, std::uint32_t colour) {
  // Integer halving: a width of 101 starts the text 50 pixels left of centre.
  return draw_text(s, text, centre - text_width(text, size, style) / 2, y, size, style, colour);
}

std::string FontSet::fit_text(std::string_view text, std::uint16_t size, std::uint8_t style, std::int32_t max_width) {
  // Text that fits is returned unchanged, without an ellipsis.
  if (text_width(text, size, style) <= max_width) return std::string(text);
  // The ellipsis is counted first, so the kept characters and "…" together stay within max_width.
  std::int32_t used = text_width(kEllipsis, size, style);
  std::size_t kept = 0;
  // Each character is measured on its own, so each width is rounded on its own.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t next = at;
    ipc::next_char(text, next);
    const std::int32_t w = text_width(text.substr(at, next - at), size, style);
    // Stops at the first character that does not fit; when even the ellipsis is too wide, only "…"
    // is returned.
    if (used + w > max_width) break;
    used += w;
    kept = at = next;
  }
  std::string out(text.substr(0, kept));
  out += kEllipsis;
  return out;
}

std::int32_t FontSet::draw_text_fit(Surface& s, std::string_view text, std::int32_t x, std::int32_t y,
                                    std::uint16_t size, std::uint8_t style, std::uint32_t colour,
                                    std::int32_t max_width) {
  return draw_text(s, fit_text(text, size, style, max_width), x, y, size, style, colour);
}

std::vector<std::string> FontSet::wrap_words(std::string_view text, std::int32_t max_width) {
  std::vector<std::string> lines;
  std::string line;
  auto add_word = [&](std::string_view word) {
    std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
    // A word is never split: one wider than max_width alone still stays on its own line.
    if (text_width(candidate, 17, 0) > max_width && !line.empty()) {
      lines.push_back(std::move(line));
      line = std::string(word);
    } else {
      line = std::move(candidate);
    }
  };
  std::size_t word_start = std::string_view::npos;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t here = at;
    const bool space = ipc::is_unicode_space(ipc::next_char(text, at));
    // Runs of spaces collapse to one between words, and leading or trailing spaces are dropped.
    if (space && word_start != std::string_view::npos) {
      add_word(text.substr(word_start, here - word_start));
      word_start = std::string_view::npos;
    } else if (!space && word_start == std::string_view::npos) {
      word_start = here;
    }
  }
  if (word_start != std::string_view::npos) add_word(text.substr(word_start));
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace quavermix::ui
