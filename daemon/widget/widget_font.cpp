/*
 * Loads one face from the "fonts" folder under res_dir, with its own FreeType library. Either step
 * failing yields no font.
 */
#include "daemon/widget/widget_font.hpp"

namespace quavermix::daemon {

std::optional<Font> load_font(const std::filesystem::path& res_dir, std::string_view name) {
  auto library = FontLibrary::create();
  if (!library) return std::nullopt;
  auto font = load_font_file(*library, res_dir / "fonts" / name, kWidgetFontRendering);
  if (!font) return std::nullopt;
  return std::move(font).value();
}

}  // namespace quavermix::daemon
