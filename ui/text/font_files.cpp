/*
 * Builds the UI's font list from one folder: the main files in kMainFontFiles order, where any
 * failure fails the whole load, then the .ttf and .otf files of its fallback subfolder in sorted
 * path order. A face that parses but is not scalable is turned into an error by outline_font.
 */
#include "ui/text/font_files.hpp"

#include <algorithm>
#include <system_error>

#include "common/files.hpp"

namespace quavermix::ui {

namespace {

Result<Font> outline_font(Result<Font> font) {
  if (font && !font->scalable()) return Error{font->path().native() + ": not a scalable outline font"};
  return font;
}

}  // namespace

Result<LoadedFonts> load_fonts(const std::filesystem::path& fonts_dir, std::ostream& warnings) {
  auto library = FontLibrary::create();
  if (!library) return Error{fonts_dir.native() + ": " + library.error()};
  LoadedFonts fonts;
  for (std::string_view name : kMainFontFiles) {
    auto font = outline_font(load_font_file(*library, fonts_dir / name));
    if (!font) return Error{font.error()};
    fonts.main.push_back(std::move(*font));
  }

  std::error_code ec;
  std::vector<std::filesystem::path> entries;
  std::filesystem::directory_iterator it(fonts_dir / "fallback", ec);
  // A missing or unreadable fallback folder sets ec and simply yields no entries; it never fails
  // the load.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) entries.push_back(it->path());
  // The sorted order becomes the fallback search order, since lookups try fallbacks from the
  // front.
  std::sort(entries.begin(), entries.end());
  for (const auto& path : entries) {
    auto ext = path.extension();
    if (ext != ".ttf" && ext != ".otf") continue;
    auto bytes = read_file(path);
    if (!bytes) continue;  // unreadable entries are skipped without a word
    auto font = outline_font(Font::parse(*library, path, std::move(*bytes), kUiFontRendering));
    if (font) {
      fonts.fallback.push_back(std::move(*font));
    } else {
      // Flushed at once like every other warning line.
      warnings << "font " << font.error() << '\n' << std::flush;
    }
  }
  return fonts;
}

}  // namespace quavermix::ui
