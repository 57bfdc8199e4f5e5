// How the App gets covers decoded off its thread: it names a file, and later takes the finished
// thumbnails. The now-playing cover comes in two sizes (380 and 48 pixels), a Home tile cover in
// one (150). A result carries the path or URL it was asked for, so a stale one can be told apart.
// Nothing here waits: the decode calls start work and return, the take calls only poll.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "common/channel.hpp"
#include "ui/cover/cover_messages.hpp"
#include "ui/fb/surface.hpp"

namespace quavermix::ui {

class CoverLoader {
 public:
  virtual ~CoverLoader() = default;
  // The current track's cover file: later one NowPlayingCover for `path`.
  virtual void decode_now_playing(const std::string& path) = 0;
  // The file a cover request for `url` was answered with: later one TileCover for `url`.
  virtual void decode_tile(const std::string& file, const std::string& url) = 0;
  // Appends every result that has arrived since the last call, in arrival order.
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

// The real one: a decoding thread per cover and the two channels they answer on, made when the
// loader is (at start-up). Thumbnails come packed in `format`; "cover: cannot decode {}" lines
// go to `warnings`, which must outlive every thread (standard error does).
class ThreadCoverLoader final : public CoverLoader {
 public:
  ThreadCoverLoader(PixelFormat format, std::ostream& warnings);
  void decode_now_playing(const std::string& path) override;
  void decode_tile(const std::string& file, const std::string& url) override;
  void take_now_playing(std::vector<NowPlayingCover>& out) override;
  void take_tiles(std::vector<TileCover>& out) override;

 private:
  PixelFormat format_;
  std::ostream& warnings_;
  Sender<NowPlayingCover> now_playing_tx_;
  Receiver<NowPlayingCover> now_playing_rx_;
  Sender<TileCover> tiles_tx_;
  Receiver<TileCover> tiles_rx_;
};

}  // namespace quavermix::ui
