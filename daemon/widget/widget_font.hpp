// The widget's fonts: faces of common/font.hpp with FreeType's default settings (hinted, the
// rounded advance), each with its own FreeType library so it moves as one value.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/font.hpp"

namespace quavermix::daemon {

inline constexpr FontRendering kWidgetFontRendering{0, FT_LOAD_DEFAULT | FT_LOAD_RENDER, false};

// Metrics as the rasteriser gives them for one pixel size, and the coverage bitmap.
using CachedGlyph = GlyphRaster;

// `name` in the "fonts" folder of `res_dir`; nothing when it cannot be read or parsed.
std::optional<Font> load_font(const std::filesystem::path& res_dir, std::string_view name);

}  // namespace quavermix::daemon
