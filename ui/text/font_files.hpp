// Loading the UI's font files, once at start-up: the three Be Vietnam Pro weights (a failure
// ends the program) and the fallback fonts of fonts/fallback in name order (a failure skips
// the file). The text engine draws with the faces parsed here.
#pragma once

#include <array>
#include <filesystem>
#include <ostream>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "ui/text/font.hpp"

namespace quavermix::ui {

inline constexpr std::array<std::string_view, 3> kMainFontFiles = {
    "BeVietnamPro-Regular.ttf", "BeVietnamPro-SemiBold.ttf", "BeVietnamPro-Bold.ttf"};

struct LoadedFonts {
  std::vector<Font> main;      // Regular, SemiBold, Bold
  std::vector<Font> fallback;  // in name order
};

// Loads from `fonts_dir`; only a main font can fail it ("<path>: <cause>"). Fallback files
// that do not parse are reported on `warnings` as "font {}: {}" lines. The text engine draws
// outlines only, so a face that parses without them (a bitmap font) counts as not parsing.
Result<LoadedFonts> load_fonts(const std::filesystem::path& fonts_dir, std::ostream& warnings);

}  // namespace quavermix::ui
