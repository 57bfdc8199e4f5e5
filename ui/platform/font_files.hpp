// Loading the UI's font files at start-up: the three Be Vietnam Pro weights (a failure ends the
// program) and the fallback fonts of fonts/fallback in name order (a failure skips the file).
// The faces are parsed here; drawing text with them belongs to the text engine.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "ui/platform/console.hpp"

namespace quavermix::ui {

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

// A parsed face together with the file bytes FreeType reads from.
class FontFace {
 public:
  FT_Face face() const { return face_.get(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  friend Result<FontFace> parse_font(const std::shared_ptr<FontLibrary>&, const std::filesystem::path&,
                                     std::vector<FT_Byte>);
  struct FaceDone {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
  };
  std::shared_ptr<FontLibrary> library_;
  std::filesystem::path path_;
  std::vector<FT_Byte> bytes_;
  std::unique_ptr<FT_FaceRec_, FaceDone> face_;
};

inline constexpr std::array<std::string_view, 3> kMainFontFiles = {
    "BeVietnamPro-Regular.ttf", "BeVietnamPro-SemiBold.ttf", "BeVietnamPro-Bold.ttf"};
inline constexpr FT_UInt kFontLoadPixels = 40;

struct LoadedFonts {
  std::vector<FontFace> main;      // Regular, SemiBold, Bold
  std::vector<FontFace> fallback;  // in name order
};

// Parses face 0 of a whole font file. The error is "<path>: <cause>".
Result<FontFace> parse_font(const std::shared_ptr<FontLibrary>& library, const std::filesystem::path& path,
                            std::vector<FT_Byte> bytes);

// Reads the whole file and parses it. The error is "<path>: <cause>".
Result<FontFace> load_font_file(const std::shared_ptr<FontLibrary>& library, const std::filesystem::path& path);

// Loads from `fonts_dir`; only a main font can fail it. Fallback files that do not parse are
// reported as "font {}: {}".
Result<LoadedFonts> load_fonts(const std::filesystem::path& fonts_dir, const Console& console);

}  // namespace quavermix::ui
