/*
 * Wraps FreeType: a library handle, faces parsed from bytes the Font owns, and glyphs rendered to
 * 8-bit coverage rows. Errors are turned into text through FreeType's own error list, built once
 * into a lookup table. A Font keeps its library and bytes alive beside the face, and rasterize
 * remembers the last pixel size so repeated calls at one size skip setting it. Any refusal during
 * rasterising returns an empty raster instead of an error.
 */
#include "common/font.hpp"

#include FT_TRUETYPE_TABLES_H

#include <cstring>

#include "common/files.hpp"

namespace quavermix {
namespace {

// Undefining the guard lets FT_ERRORS_H be included again; with these three macros its list
// becomes an array of code and text pairs ending in {0, nullptr}.
const char* freetype_error_text(FT_Error code) {
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
  static const struct {
    int code;
    const char* text;
  } table[] =
#include FT_ERRORS_H
  for (const auto& e : table) {
    // The text check stops the terminating entry from matching.
    if (e.text && e.code == code) return e.text;
  }
  return "unknown FreeType error";
}

}  // namespace

Result<std::shared_ptr<FontLibrary>> FontLibrary::create() {
  FT_Library lib = nullptr;
  if (FT_Error e = FT_Init_FreeType(&lib)) return Error{freetype_error_text(e)};
  // The constructor is private, so the handle is built with new here.
  return std::shared_ptr<FontLibrary>(new FontLibrary(lib));
}

FontLibrary::~FontLibrary() { FT_Done_FreeType(lib_); }

Result<Font> Font::parse(std::shared_ptr<FontLibrary> library, std::filesystem::path path, std::string bytes,
                         const FontRendering& rendering) {
  Font font;
  font.rendering_ = rendering;
  font.library_ = std::move(library);
  font.path_ = std::move(path);
  font.bytes_ = std::move(bytes);
  FT_Face face = nullptr;
  // The face reads straight from font.bytes_, which is why the bytes are moved into the Font
  // before parsing.
  if (FT_Error e = FT_New_Memory_Face(font.library_->get(), reinterpret_cast<const FT_Byte*>(font.bytes_.data()),
                                      static_cast<FT_Long>(font.bytes_.size()), 0, &face))
    return Error{font.path_.native() + ": " + freetype_error_text(e)};
  font.face_.reset(face);
  // Bitmap-only faces may refuse a scalable size; rasterize sets its own sizes anyway.
  if (rendering.load_pixels != 0) FT_Set_Pixel_Sizes(face, 0, rendering.load_pixels);
  return font;
}

Font& Font::operator=(Font&& other) noexcept {
  if (this != &other) {
    // The old face reads the old bytes and belongs to the old library, so it is released before
    // either is replaced.
    face_.reset();
    library_ = std::move(other.library_);
    path_ = std::move(other.path_);
    bytes_ = std::move(other.bytes_);
    face_ = std::move(other.face_);
    rendering_ = other.rendering_;
    current_px_ = other.current_px_;
  }
  return *this;
}

// A zero units_per_EM would leave no design grid to scale from.
bool Font::scalable() const { return FT_IS_SCALABLE(face_) && face_->units_per_EM != 0; }

std::uint32_t Font::glyph_index(std::uint32_t ch) const { return FT_Get_Char_Index(face_.get(), ch); }

std::uint16_t Font::units_per_em() const { return face_->units_per_EM; }

std::optional<float> Font::ascent() const {
  // Faces without an hhea table yield null here.
  auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face_.get(), FT_SFNT_HHEA));
  if (!hhea) return std::nullopt;
  return static_cast<float>(hhea->Ascender);
}

GlyphRaster Font::rasterize(std::uint32_t glyph_index, std::uint16_t px) {
  GlyphRaster out;
  FT_Face face = face_.get();
  if (px != current_px_) {
    // current_px_ is updated only after the size was accepted, so a refused size is tried again on
    // the next call.
    if (FT_Set_Pixel_Sizes(face, 0, px)) return out;
    current_px_ = px;
  }
  if (FT_Load_Glyph(face, glyph_index, rendering_.load_flags)) return out;
  FT_GlyphSlot slot = face->glyph;
  // linearHoriAdvance is 16.16 fixed point and advance.x is 26.6: 655360 / 65536 and 640 / 64 are
  // both 10 pixels.
  out.advance_width = rendering_.linear_advance ? static_cast<float>(slot->linearHoriAdvance) / 65536.0f
                                                : static_cast<float>(slot->advance.x) / 64.0f;
  // A glyph loaded with FT_LOAD_RENDER is a bitmap already, which FT_Render_Glyph leaves as it is.
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) || slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return out;
  const FT_Bitmap& bm = slot->bitmap;
  out.xmin = slot->bitmap_left;
  // bitmap_top is the top edge above the baseline: a top of 12 with 15 rows gives a bottom edge of
  // -3.
  out.ymin = slot->bitmap_top - static_cast<std::int32_t>(bm.rows);
  out.width = bm.width;
  out.height = bm.rows;
  // Rows are packed to width bytes, dropping any pitch padding.
  out.coverage.resize(std::size_t{bm.width} * bm.rows);
  for (unsigned row = 0; row < bm.rows; ++row) {
    // With a negative pitch the bottom row comes first in memory, so output row r is read from row
    // rows - 1 - r.
    const unsigned char* src = bm.pitch >= 0 ? bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch
                                             : bm.buffer + static_cast<std::ptrdiff_t>(bm.rows - 1 - row) * -bm.pitch;
    std::memcpy(out.coverage.data() + std::size_t{row} * bm.width, src, bm.width);
  }
  return out;
}

Result<Font> load_font_file(const std::shared_ptr<FontLibrary>& library, const std::filesystem::path& path,
                            const FontRendering& rendering) {
  auto bytes = read_file(path);
  // The system's read error is prefixed with the path, matching parse's "<path>: <cause>" format.
  if (!bytes) return Error{path.native() + ": " + bytes.error()};
  return Font::parse(library, path, std::move(bytes).value(), rendering);
}

}  // namespace quavermix
