// How the App gets covers decoded off its thread: it names a file, and later takes the finished
// thumbnails. The now-playing cover comes in two sizes (380 and 48 pixels), a Home tile cover in
// one (150). A result carries the path or URL it was asked for, so a stale one can be told apart.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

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

class CoverLoader {
 public:
  virtual ~CoverLoader() = default;
  virtual void decode_now_playing(const std::string& path) = 0;
  virtual void decode_tile(const std::string& file, const std::string& url) = 0;
  virtual void take_now_playing(std::vector<NowPlayingCover>& out) = 0;
  virtual void take_tiles(std::vector<TileCover>& out) = 0;
};

// Decodes nothing: every cover keeps its placeholder. For a UI run without image decoding.
class NoCoverLoader final : public CoverLoader {
 public:
  void decode_now_playing(const std::string&) override {}
  void decode_tile(const std::string&, const std::string&) override {}
  void take_now_playing(std::vector<NowPlayingCover>&) override {}
  void take_tiles(std::vector<TileCover>&) override {}
};

}  // namespace quavermix::ui
