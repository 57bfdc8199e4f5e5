// A font file that FreeType opens but that has no outlines: a one-glyph BDF bitmap font.
#pragma once

#include <filesystem>
#include <fstream>

namespace quavermix::ui::testing {

// Overwrites any file at path. The ofstream is a temporary, so the file is flushed and closed when
// the statement ends, before the caller opens it.
inline void write_bitmap_font(const std::filesystem::path& path) {
  // FONT_ASCENT 8 plus FONT_DESCENT 0 matches the 8-pixel-high bounding box. CHARS 1 must equal
  // the number of STARTCHAR blocks, and BITMAP has one hex row per BBX line, here 8.
  std::ofstream(path) << "STARTFONT 2.1\n"
                         "FONT -test-fixed-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
                         "SIZE 8 75 75\n"
                         "FONTBOUNDINGBOX 8 8 0 0\n"
                         "STARTPROPERTIES 2\n"
                         "FONT_ASCENT 8\n"
                         "FONT_DESCENT 0\n"
                         "ENDPROPERTIES\n"
                         "CHARS 1\n"
                         "STARTCHAR A\n"
                         "ENCODING 65\n"
                         "SWIDTH 500 0\n"
                         "DWIDTH 8 0\n"
                         "BBX 8 8 0 0\n"
                         "BITMAP\n"
                         "FF\n81\n81\n81\n81\n81\n81\nFF\n"
                         "ENDCHAR\n"
                         "ENDFONT\n";
}

}  // namespace quavermix::ui::testing
