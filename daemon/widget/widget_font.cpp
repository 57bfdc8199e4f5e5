#include "daemon/widget/widget_font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "common/files.hpp"

namespace quavermix::daemon {

struct WidgetFont::Face {
  std::vector<unsigned char> bytes;  // FreeType reads the face from these for its whole life
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Face() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

WidgetFont::WidgetFont(std::unique_ptr<Face> face) : face_(std::move(face)) {}
WidgetFont::WidgetFont(WidgetFont&&) noexcept = default;
WidgetFont& WidgetFont::operator=(WidgetFont&&) noexcept = default;
WidgetFont::~WidgetFont() = default;

std::optional<WidgetFont> WidgetFont::parse(std::vector<unsigned char> bytes) {
  auto f = std::make_unique<Face>();
  f->bytes = std::move(bytes);
  if (FT_Init_FreeType(&f->library) != 0) return std::nullopt;
  if (FT_New_Memory_Face(f->library, f->bytes.data(), static_cast<FT_Long>(f->bytes.size()), 0, &f->face) != 0)
    return std::nullopt;
  return WidgetFont(std::move(f));
}

std::optional<CachedGlyph> WidgetFont::rasterise(std::uint32_t ch, std::uint16_t size) const {
  FT_Face face = face_->face;
  if (FT_Set_Pixel_Sizes(face, 0, size) != 0) return std::nullopt;
  if (FT_Load_Char(face, ch, FT_LOAD_RENDER) != 0) return std::nullopt;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  CachedGlyph g;
  g.xmin = slot->bitmap_left;
  g.width = bm.width;
  g.height = bm.rows;
  g.ymin = slot->bitmap_top - static_cast<std::int32_t>(bm.rows);
  g.advance_width = static_cast<float>(slot->advance.x) / 64.0f;
  g.coverage.resize(std::size_t{g.width} * g.height);
  for (std::uint32_t r = 0; r < g.height; ++r) {
    const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
    std::copy(src, src + g.width, g.coverage.begin() + static_cast<std::ptrdiff_t>(r * g.width));
  }
  return g;
}

std::optional<WidgetFont> load_font(const std::filesystem::path& res_dir, std::string_view name) {
  auto bytes = read_file(res_dir / "fonts" / name);
  if (!bytes) return std::nullopt;
  return WidgetFont::parse(std::vector<unsigned char>(bytes->begin(), bytes->end()));
}

}  // namespace quavermix::daemon
