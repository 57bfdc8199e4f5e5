// Reading the stock widget's PNG skins. The samples are taken as the file holds them, with no
// decoder transformation: a palette image gives nothing, a transparency chunk is not applied,
// and only 8-bit samples are read (other depths give nothing rather than misread bytes).
#pragma once

#include <filesystem>
#include <optional>

#include "daemon/widget/widget_image.hpp"

namespace quavermix::daemon {

std::optional<WidgetImage> decode_png_rgba(const std::filesystem::path& path);

}  // namespace quavermix::daemon
