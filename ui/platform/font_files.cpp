/*
 * Reads font files into memory and turns them into FreeType faces. load_fonts makes one
 * FontLibrary, loads each main file through load_font_file (read_file, then parse_font), then
 * reads and parses every .ttf or .otf in the fallback folder in sorted order. Each FontFace keeps
 * its library and its own byte buffer, since FreeType reads a memory face from that buffer while
 * the face lives. Errors travel as Result text of the form "<path>: <cause>", taken from errno or
 * FreeType's error table.
 */
#include "ui/platform/font_files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "common/files.hpp"

namespace quavermix::ui {
namespace {

// Builds a code-to-text table by including FreeType's error header again with the list macros
// defined as aggregate initialisers; undefining its include guard is what lets the header expand a
// second time. The closing {0, nullptr} entry is skipped by the text test.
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
    if (e.text && e.code == code) return e.text;
  }
  return "unknown FreeType error";
}

// The whole file, or the errno of the failed step.
Result<std::vector<FT_Byte>> read_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error{errno_text(errno)};
  std::vector<FT_Byte> bytes;
  FT_Byte chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A read cut short by a signal is retried rather than reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved first because close may overwrite it.
      int err = errno;
      ::close(fd);
      return Error{errno_text(err)};
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

Result<std::shared_ptr<FontLibrary>> FontLibrary::create() {
  FT_Library lib = nullptr;
  if (FT_Error e = FT_Init_FreeType(&lib)) return Error{freetype_error_text(e)};
  return std::shared_ptr<FontLibrary>(new FontLibrary(lib));
}

FontLibrary::~FontLibrary() { FT_Done_FreeType(lib_); }

Result<FontFace> parse_font(const std::shared_ptr<FontLibrary>& library, const std::filesystem::path& path,
                            std::vector<FT_Byte> bytes) {
  FontFace font;
  font.library_ = library;
  font.path_ = path;
  // The bytes move in before the face is made; members are destroyed as face_, then bytes_, then
  // library_, so the buffer and the library outlive the face.
  font.bytes_ = std::move(bytes);
  FT_Face face = nullptr;
  FT_Error e = FT_New_Memory_Face(library->get(), font.bytes_.data(), static_cast<FT_Long>(font.bytes_.size()), 0, &face);
  if (e) return Error{fmt::format("{}: {}", path.native(), freetype_error_text(e))};
  font.face_.reset(face);
  // Bitmap-only faces may refuse a scalable size; the text engine sets its own sizes anyway.
  FT_Set_Pixel_Sizes(face, 0, kFontLoadPixels);
  return font;
}

Result<FontFace> load_font_file(const std::shared_ptr<FontLibrary>& library, const std::filesystem::path& path) {
  auto bytes = read_file(path);
  if (!bytes) return Error{fmt::format("{}: {}", path.native(), bytes.error())};
  return parse_font(library, path, std::move(*bytes));
}

Result<LoadedFonts> load_fonts(const std::filesystem::path& fonts_dir, const Console& console) {
  auto library = FontLibrary::create();
  if (!library) return Error{fmt::format("{}: {}", fonts_dir.native(), library.error())};
  LoadedFonts fonts;
  for (std::string_view name : kMainFontFiles) {
    auto font = load_font_file(*library, fonts_dir / name);
    if (!font) return Error{font.error()};
    fonts.main.push_back(std::move(*font));
  }

  std::error_code ec;
  std::vector<std::filesystem::path> entries;
  std::filesystem::directory_iterator it(fonts_dir / "fallback", ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) entries.push_back(it->path());
  // Directory order is unspecified, so sorting gives a stable fallback order; a missing folder
  // leaves the list empty.
  std::sort(entries.begin(), entries.end());
  for (const auto& path : entries) {
    auto ext = path.extension();
    // The match is case-sensitive, so a ".TTF" file is skipped.
    if (ext != ".ttf" && ext != ".otf") continue;
    auto bytes = read_file(path);
    if (!bytes) continue;  // unreadable entries are skipped without a word
    auto font = parse_font(*library, path, std::move(*bytes));
    if (font) {
      fonts.fallback.push_back(std::move(*font));
    } else {
      console.warn(fmt::format("font {}", font.error()));
    }
  }
  return fonts;
}

}  // namespace quavermix::ui
