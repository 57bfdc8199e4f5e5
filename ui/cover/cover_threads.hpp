// The short-lived cover decoding threads, one per cover file, and their two channels (each
// unbounded, one sender clone per thread, one receiver read only by the UI thread). A thread
// decodes, scales to its sizes, sends one message and ends; a send after the UI is gone is
// ignored. Packing in the display's format happens here, so the UI thread only copies.
#pragma once

#include <ostream>
#include <string>

#include "common/channel.hpp"
#include "ui/cover/cover_messages.hpp"
#include "ui/fb/surface.hpp"

namespace quavermix::ui {

// The 380 and the 48 thumbnail; on failure "cover: cannot decode {}" goes to `warnings`
// (standard error) and the message has no thumbnails.
void now_playing_cover_thread(std::string path, PixelFormat format, Sender<NowPlayingCover> out,
                              std::ostream& warnings);
// The 150 thumbnail for the tile whose cover `url` is in `file`; a failure is silent.
void tile_cover_thread(std::string file, std::string url, PixelFormat format, Sender<TileCover> out);

// Start one of the above detached. When no thread can be started the failure is sent at once,
// so the cover shows its placeholder rather than waiting for ever.
void start_now_playing_cover(std::string path, PixelFormat format, const Sender<NowPlayingCover>& out,
                             std::ostream& warnings);
void start_tile_cover(std::string file, std::string url, PixelFormat format, const Sender<TileCover>& out);

}  // namespace quavermix::ui
