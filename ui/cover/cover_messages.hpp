// What a cover decoding thread sends back to the UI thread. A result carries the path or URL it
// was asked for, so a stale one can be told apart.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "ui/fb/thumbnail.hpp"

namespace quavermix::ui {

struct NowPlayingCover {
  std::string path;
  std::optional<std::pair<Thumbnail, Thumbnail>> thumbnails;  // 380 and 48; none when undecodable
};

struct TileCover {
  std::string url;
  std::optional<Thumbnail> thumbnail;  // 150; none when undecodable
};

}  // namespace quavermix::ui
