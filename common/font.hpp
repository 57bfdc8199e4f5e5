// The one font loader: a FreeType library handle, a parsed TrueType/OpenType face owning its
// file bytes, and the 8-bit coverage raster of a glyph at a pixel size. Each caller passes the
// way it asks FreeType for its glyphs (load scale, load flags, which advance), so the UI's text
// engine and the HOME widget keep their own rendering.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace quavermix {

struct GlyphRaster {
  std::int32_t xmin = 0;  // left edge from the pen, pixels
  std::int32_t ymin = 0;  // bottom edge above the baseline, pixels (y up)
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float advance_width = 0;
  std::vector<std::uint8_t> coverage;  // width * height, row-major, 255 = covered
};

// One FreeType instance shared by every face made from it; it outlives them all.
class FontLibrary {
 public:
  static Result<std::shared_ptr<FontLibrary>> create();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;
  FT_Library get() const { return lib_; }

 private:
  explicit FontLibrary(FT_Library lib) : lib_(lib) {}
  FT_Library lib_;
};

struct FontRendering {
  FT_UInt load_pixels = 0;  // the size set when the face is parsed; 0 leaves FreeType's default
  FT_Int32 load_flags = FT_LOAD_DEFAULT;
  bool linear_advance = false;  // the unhinted, unrounded advance instead of the hinted one
};

class Font {
 public:
  // Parses face 0 of a whole font file. The error is "<path>: <cause>".
  static Result<Font> parse(std::shared_ptr<FontLibrary> library, std::filesystem::path path, std::string bytes,
                            const FontRendering& rendering);

  Font(Font&&) noexcept = default;
  // The old face goes before its bytes and its library.
  Font& operator=(Font&& other) noexcept;

  FT_Face face() const { return face_.get(); }
  const std::filesystem::path& path() const { return path_; }
  // Outlines with a design grid: a bitmap-only face parses but does not scale.
  bool scalable() const;

  // 0 when the font has no glyph for the character.
  std::uint32_t glyph_index(std::uint32_t ch) const;
  std::uint16_t units_per_em() const;
  // Ascent in font units, when the font has horizontal line metrics.
  std::optional<float> ascent() const;
  // Never fails: a glyph the rasteriser refuses comes back empty.
  GlyphRaster rasterize(std::uint32_t glyph_index, std::uint16_t px);

 private:
  struct FaceDone {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
  };
  Font() = default;

  std::shared_ptr<FontLibrary> library_;  // declared first: destroyed after the face
  std::filesystem::path path_;
  std::string bytes_;  // the face reads from these for its whole life
  std::unique_ptr<FT_FaceRec_, FaceDone> face_;
  FontRendering rendering_;
  std::uint16_t current_px_ = 0;
};

// Reads the whole file and parses it. The error is "<path>: <cause>", the cause the system's
// text for a read failure or the rasteriser's for a parse failure.
Result<Font> load_font_file(const std::shared_ptr<FontLibrary>& library, const std::filesystem::path& path,
                            const FontRendering& rendering);

}  // namespace quavermix
