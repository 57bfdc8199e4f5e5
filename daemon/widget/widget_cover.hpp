// The playing track's cover for the widget: the cached JPEG decoded once (TurboJPEG, RGB) and
// box-averaged to 96 x 96. Only the last cover is kept; a failure is never remembered, so a
// cover that is still being written is tried again on the next frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "daemon/widget/widget_image.hpp"

namespace quavermix::daemon {

inline constexpr std::uint32_t kCoverSide = 96;

struct CoverCache {
  std::string path;
  WidgetImage image;
};

// The 96 x 96 image of a JPEG held in `bytes`; nothing when it does not decode.
std::optional<WidgetImage> decode_cover_jpeg(std::string_view bytes);

// Box averaging of a W x H RGB image (3 bytes a pixel) to 96 x 96 RGBA.
WidgetImage scale_cover(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height);

// The image for `cover_path`, from `cache` when it holds that path.
const WidgetImage* load_widget_cover(std::optional<CoverCache>& cache, const std::optional<std::string>& cover_path);

}  // namespace quavermix::daemon
