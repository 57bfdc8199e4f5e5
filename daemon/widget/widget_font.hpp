// One parsed font of the widget (FreeType, default settings) and the glyph bitmaps it gives.
// Each font owns its FreeType library, face and file bytes, so it moves as one value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quavermix::daemon {

// Metrics as the rasteriser gives them for one pixel size, and the coverage bitmap
// (width x height bytes, rows top to bottom, 0 empty to 255 full).
struct CachedGlyph {
  std::int32_t xmin = 0;  // left edge of the bitmap from the pen
  std::int32_t ymin = 0;  // bottom edge of the bitmap from the baseline, upward positive
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float advance_width = 0;
  std::vector<std::uint8_t> coverage;
};

class WidgetFont {
 public:
  // Nothing when the bytes do not parse as a font.
  static std::optional<WidgetFont> parse(std::vector<unsigned char> bytes);

  WidgetFont(WidgetFont&&) noexcept;
  WidgetFont& operator=(WidgetFont&&) noexcept;
  ~WidgetFont();

  // A character the font lacks gives its glyph 0. Nothing only when the rasteriser fails.
  std::optional<CachedGlyph> rasterise(std::uint32_t ch, std::uint16_t size) const;

 private:
  struct Face;
  explicit WidgetFont(std::unique_ptr<Face> face);
  std::unique_ptr<Face> face_;
};

// `name` in the "fonts" folder of `res_dir`; nothing when it cannot be read or parsed.
std::optional<WidgetFont> load_font(const std::filesystem::path& res_dir, std::string_view name);

}  // namespace quavermix::daemon
