// The UI's text engine: three weights of the main family (style 0 Regular, 1 SemiBold,
// 2 Bold), fallback fonts for characters the main family lacks, and the glyph cache. One
// glyph per Unicode character, no shaping or kerning; used from the UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "ui/fb/surface.hpp"
#include "ui/text/font.hpp"
#include "ui/text/font_files.hpp"
#include "ui/text/glyph_cache.hpp"

namespace quavermix::ui {

class FontSet {
 public:
  FontSet(std::array<Font, 3> main, std::vector<Font> fallbacks);

  // The set of the fonts start-up loaded (load_fonts has already refused faces without
  // outlines); the error is only for a set without its three main fonts.
  static Result<FontSet> make(LoadedFonts fonts);
  // load_fonts of `fonts_dir`, then make.
  static Result<FontSet> load(const std::filesystem::path& fonts_dir, std::ostream& warnings);

  // Draws left-aligned with the top of the text box at y; returns the drawn width.
  std::int32_t draw_text(Surface& s, std::string_view text, std::int32_t x, std::int32_t y, std::uint16_t size,
                         std::uint8_t style, std::uint32_t colour);
  // Ends the text at `right`.
  std::int32_t draw_text_right(Surface& s, std::string_view text, std::int32_t right, std::int32_t y,
                               std::uint16_t size, std::uint8_t style, std::uint32_t colour);
  // Centres the text on `centre`.
  std::int32_t draw_text_centred(Surface& s, std::string_view text, std::int32_t centre, std::int32_t y,
                                 std::uint16_t size, std::uint8_t style, std::uint32_t colour);
  // Draws the text whole when it fits in max_width, else cut with "…".
  std::int32_t draw_text_fit(Surface& s, std::string_view text, std::int32_t x, std::int32_t y, std::uint16_t size,
                             std::uint8_t style, std::uint32_t colour, std::int32_t max_width);

  std::int32_t text_width(std::string_view text, std::uint16_t size, std::uint8_t style);
  // What draw_text_fit draws: the text itself, or its longest fitting start and "…".
  std::string fit_text(std::string_view text, std::uint16_t size, std::uint8_t style, std::int32_t max_width);
  // Word wrap to max_width, measured at size 17, style 0.
  std::vector<std::string> wrap_words(std::string_view text, std::int32_t max_width);

  // The glyph to draw ch with, rasterised on first use.
  const CachedGlyph& glyph(std::uint8_t style, std::uint32_t ch, std::uint16_t size);
  // Which font draws ch for style: 0-2 a main font, 3 + i fallback i.
  std::uint8_t font_for(std::uint8_t style, std::uint32_t ch) const;

  std::size_t cached_glyphs() const { return cache_.size(); }
  std::size_t fallback_count() const { return fallbacks_.size(); }

 private:
  Font& font(std::uint8_t index);
  float baseline(std::int32_t y, std::uint16_t size, std::uint8_t style) const;

  std::array<Font, 3> main_;
  std::vector<Font> fallbacks_;
  GlyphCache cache_;
};

}  // namespace quavermix::ui
