// How the UI's text engine asks for its faces (common/font.hpp): unhinted outlines from a load
// scale of 40 pixels, with the unrounded advances it adds up itself.
#pragma once

#include <filesystem>
#include <memory>

#include "common/font.hpp"
#include "common/result.hpp"

namespace quavermix::ui {

inline constexpr FT_UInt kFontLoadPixels = 40;
inline constexpr FontRendering kUiFontRendering{kFontLoadPixels, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP, true};

// common load_font_file with the UI's rendering.
inline Result<Font> load_font_file(const std::shared_ptr<FontLibrary>& library, const std::filesystem::path& path) {
  return quavermix::load_font_file(library, path, kUiFontRendering);
}

}  // namespace quavermix::ui
