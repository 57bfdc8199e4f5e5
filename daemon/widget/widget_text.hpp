// Text on the widget canvas: two optional fonts (0 regular, 1 bold) and the glyph cache that
// keeps every (character, font, size) rasterised once for the whole run. A missing font
// measures 0 and draws nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "daemon/widget/raster.hpp"
#include "daemon/widget/widget_font.hpp"

namespace quavermix::daemon {

struct GlyphKey {
  std::uint32_t ch = 0;
  std::uint8_t bold = 0;
  std::uint16_t size = 0;
  bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
  std::size_t operator()(const GlyphKey& k) const {
    return std::hash<std::uint64_t>{}(std::uint64_t{k.ch} << 24 | std::uint64_t{k.bold} << 16 | k.size);
  }
};

enum class FontId : std::uint8_t { Regular = 0, Bold = 1 };

struct WidgetText {
  std::optional<Font> font_regular;
  std::optional<Font> font_bold;
  std::unordered_map<GlyphKey, CachedGlyph, GlyphKeyHash> glyphs;
};

// The cached glyph (rasterised on a miss); null when that font is absent. The pointer stays
// valid while `text` lives: entries are never removed.
const CachedGlyph* glyph_cache_get(WidgetText& text, FontId font, std::uint32_t ch, std::uint16_t size);

// Sum of the advances, each rounded to whole pixels, of the characters that have a glyph.
std::uint32_t text_width(WidgetText& text, FontId font, std::string_view s, std::uint16_t size);

// `y` is the top of the line (baseline at y + size). Too wide a text is cut to fit with "…".
void draw_text(CanvasView canvas, WidgetText& text, FontId font, std::string_view s, std::uint16_t size,
               std::uint32_t x, std::int32_t y, std::uint32_t colour, std::uint32_t max_width);

// `s` cut to at most `max_width` with "…" appended, or `s` itself when it fits.
std::string fit_text(WidgetText& text, FontId font, std::string_view s, std::uint16_t size, std::uint32_t max_width);

}  // namespace quavermix::daemon
