/*
 * Turns font bytes into a FreeType face and rasterises single glyphs from it. parse makes a
 * private FreeType library and a memory face over bytes it keeps, and refuses faces that are not
 * scalable or have zero units per em. rasterize sets the pixel size only when it differs from the
 * last call, loads the glyph unhinted from its outline, and copies the grey coverage out in
 * top-down rows. read_font_bytes and load_font_file read a whole file and parse it, prefixing the
 * path to any error.
 */
#include "ui/text/font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quavermix::ui {
namespace {

// Falls back to the numeric code when FreeType has no text for the error.
std::string freetype_error(FT_Error e) {
  if (const char* text = FT_Error_String(e)) return text;
  return "FreeType error " + std::to_string(e);
}

struct LibraryDeleter {
  void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

}  // namespace

// Each face has its own library instance: fonts are then independent of each other and of
// any thread, at the price of a few kilobytes each.
struct Font::Impl {
  // Members are destroyed in reverse order, so the face goes before the bytes it reads from and
  // before its library; reordering these fields would free them under the face.
  std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library;
  std::vector<std::uint8_t> bytes;  // the face reads from these for its whole life
  std::unique_ptr<FT_FaceRec_, FaceDeleter> face;
  std::uint16_t current_px = 0;
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;
Font::~Font() = default;

Result<Font> Font::parse(std::vector<std::uint8_t> bytes) {
  auto impl = std::make_unique<Impl>();
  FT_Library lib = nullptr;
  if (FT_Error e = FT_Init_FreeType(&lib)) return Error{freetype_error(e)};
  // Owned at once, so every early return below also releases the library.
  impl->library.reset(lib);
  impl->bytes = std::move(bytes);
  FT_Face face = nullptr;
  if (FT_Error e = FT_New_Memory_Face(lib, impl->bytes.data(), static_cast<FT_Long>(impl->bytes.size()), 0, &face))
    return Error{freetype_error(e)};
  impl->face.reset(face);
  // A zero units-per-em would be a divisor in the ascent-to-pixel scaling.
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return Error{"not a scalable outline font"};
  return Font(std::move(impl));
}

std::uint32_t Font::glyph_index(std::uint32_t ch) const { return FT_Get_Char_Index(impl_->face.get(), ch); }

std::uint16_t Font::units_per_em() const { return impl_->face->units_per_EM; }

std::optional<float> Font::ascent() const {
  // Null when the face has no hhea table; the caller then uses its own estimate.
  auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(impl_->face.get(), FT_SFNT_HHEA));
  if (!hhea) return std::nullopt;
  return static_cast<float>(hhea->Ascender);
}

GlyphRaster Font::rasterize(std::uint32_t glyph_index, std::uint16_t px) {
  GlyphRaster out;
  FT_Face face = impl_->face.get();
  // The last pixel size is remembered per face, so a run of glyphs at one size sets it once; a
  // failed set leaves current_px untouched and returns an empty raster.
  if (px != impl_->current_px) {
    if (FT_Set_Pixel_Sizes(face, 0, px)) return out;
    impl_->current_px = px;
  }
  if (FT_Load_Glyph(face, glyph_index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) return out;
  FT_GlyphSlot slot = face->glyph;
  // 16.16 fixed point, unrounded: 0x000A8000 becomes 10.5 pixels.
  out.advance_width = static_cast<float>(slot->linearHoriAdvance) / 65536.0f;
  // The advance is already set, so a glyph that renders no grey bitmap, a space for instance,
  // still moves the pen.
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) || slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return out;
  const FT_Bitmap& bm = slot->bitmap;
  out.xmin = slot->bitmap_left;
  // The bottom edge relative to the baseline: bitmap_top 12 with 15 rows gives ymin -3.
  out.ymin = slot->bitmap_top - static_cast<std::int32_t>(bm.rows);
  out.width = bm.width;
  out.height = bm.rows;
  out.coverage.resize(std::size_t{bm.width} * bm.rows);
  for (unsigned row = 0; row < bm.rows; ++row) {
    // A negative pitch means rows are stored bottom-up, so they are read in reverse to keep
    // coverage top-down and tightly packed, width bytes a row.
    const unsigned char* src = bm.pitch >= 0 ? bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch
                                             : bm.buffer + static_cast<std::ptrdiff_t>(bm.rows - 1 - row) * -bm.pitch;
    std::memcpy(out.coverage.data() + std::size_t{row} * bm.width, src, bm.width);
  }
  return out;
}

Result<std::vector<std::uint8_t>> read_font_bytes(const std::filesystem::path& path) {
  // The deleter closes the file on every return path.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return Error{std::strerror(errno)};
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  for (;;) {
    std::size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
    bytes.insert(bytes.end(), chunk, chunk + n);
    // A short read ends the loop; ferror then tells a read error from a plain end of file.
    if (n < sizeof chunk) break;
  }
  if (std::ferror(f.get())) return Error{std::strerror(errno)};
  return bytes;
}

Result<Font> load_font_file(const std::filesystem::path& path) {
  auto bytes = read_font_bytes(path);
  // The path is added to both kinds of failure, giving "<path>: <cause>".
  if (!bytes) return Error{path.string() + ": " + bytes.error()};
  auto font = Font::parse(std::move(bytes).value());
  if (!font) return Error{path.string() + ": " + font.error()};
  return font;
}

}  // namespace quavermix::ui
