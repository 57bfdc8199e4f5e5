// The one HOME widget record: the frame being drawn and the last one written to the canvas
// file, the fonts, glyphs, skins, background and cover it draws with, and the key focus. Set up
// once at start-up and owned by the event loop, which alone touches it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/unique_fd.hpp"
#include "daemon/widget/raster.hpp"
#include "daemon/widget/widget_cover.hpp"
#include "daemon/widget/widget_image.hpp"
#include "daemon/widget/widget_text.hpp"

namespace quavermix::daemon {

inline constexpr std::uint32_t kWidgetButtons = 5;
inline constexpr std::uint32_t kMaxCanvasWriteFailures = 5;

struct HomeWidget {
  std::vector<std::uint8_t> canvas = std::vector<std::uint8_t>(kCanvasBytes, 0);
  std::vector<std::uint8_t> last_written;
  WidgetText text;  // font_regular, font_bold and the glyph cache
  std::optional<WidgetImage> background;
  std::optional<CoverCache> cover_cache;
  std::optional<std::string> liked_uri;
  std::map<std::string, WidgetImage, std::less<>> skins;  // "btn-play-n" ...
  std::uint32_t focus_index = 2;  // play/pause
  UniqueFd canvas_fd;
  std::uint32_t write_failures = 0;
  bool focused = false;

  // The cleared canvas with the background drawn on it, the same for every frame: made on
  // the first frame and copied from then on.
  std::vector<std::uint8_t> backdrop;

  CanvasView view() { return CanvasView(canvas.data(), kCanvasBytes); }
};

}  // namespace quavermix::daemon
