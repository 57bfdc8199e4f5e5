/*
 * Adapts the cover threads to the CoverLoader interface. Each decode call starts a thread that
 * answers on one of two channels made in the constructor, and each take call drains its channel
 * without blocking.
 */
#include "ui/app/cover_loader.hpp"

#include <tuple>

#include "ui/cover/cover_threads.hpp"

namespace quavermix::ui {

ThreadCoverLoader::ThreadCoverLoader(PixelFormat format, std::ostream& warnings)
    : format_(format), warnings_(warnings) {
  // Both channels exist before any decode call, so every started thread is handed a live sender.
  std::tie(now_playing_tx_, now_playing_rx_) = make_channel<NowPlayingCover>();
  std::tie(tiles_tx_, tiles_rx_) = make_channel<TileCover>();
}

void ThreadCoverLoader::decode_now_playing(const std::string& path) {
  start_now_playing_cover(path, format_, now_playing_tx_, warnings_);
}

void ThreadCoverLoader::decode_tile(const std::string& file, const std::string& url) {
  start_tile_cover(file, url, format_, tiles_tx_);
}

void ThreadCoverLoader::take_now_playing(std::vector<NowPlayingCover>& out) {
  while (auto c = now_playing_rx_.try_recv()) out.push_back(std::move(*c));
}

void ThreadCoverLoader::take_tiles(std::vector<TileCover>& out) {
  while (auto c = tiles_rx_.try_recv()) out.push_back(std::move(*c));
}

}  // namespace quavermix::ui
