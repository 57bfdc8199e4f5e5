// One parsed TrueType/OpenType face (FreeType), owning its file bytes. It answers what the
// text engine asks of a font: glyph index of a character, units per em, the ascent of its
// horizontal line metrics, and an 8-bit coverage raster of a glyph at a pixel size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace quavermix::ui {

struct GlyphRaster {
  std::int32_t xmin = 0;  // left edge from the pen, pixels
  std::int32_t ymin = 0;  // bottom edge above the baseline, pixels (y up)
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float advance_width = 0;  // unhinted, not rounded
  std::vector<std::uint8_t> coverage;  // width * height, row-major, 255 = covered
};

class Font {
 public:
  // Parses face 0 of the bytes; the error is the rasteriser's text.
  static Result<Font> parse(std::vector<std::uint8_t> bytes);

  Font(Font&&) noexcept;
  Font& operator=(Font&&) noexcept;
  ~Font();

  // 0 when the font has no glyph for the character.
  std::uint32_t glyph_index(std::uint32_t ch) const;
  std::uint16_t units_per_em() const;
  // Ascent in font units, when the font has horizontal line metrics.
  std::optional<float> ascent() const;
  // Never fails: a glyph the rasteriser refuses comes back empty.
  GlyphRaster rasterize(std::uint32_t glyph_index, std::uint16_t px);

 private:
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The whole file; the error is the system's text.
Result<std::vector<std::uint8_t>> read_font_bytes(const std::filesystem::path& path);

// Reads and parses a font file; the error is "<path>: <cause>".
Result<Font> load_font_file(const std::filesystem::path& path);

}  // namespace quavermix::ui
