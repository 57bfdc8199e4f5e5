/*
 * Each thread body decodes one file, crops and scales it, then sends exactly one message, with
 * empty thumbnails on failure. The start functions hand copies of their arguments to a detached
 * thread, or send that failure themselves when no thread can be created.
 */
#include "ui/cover/cover_threads.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "ui/cover/crop_scale.hpp"
#include "ui/cover/jpeg_file.hpp"

namespace quavermix::ui {

void now_playing_cover_thread(std::string path, PixelFormat format, Sender<NowPlayingCover> out,
                              std::ostream& warnings) {
  auto image = decode_jpeg_file(path);
  if (!image) {
    warnings << "cover: cannot decode " << path << '\n' << std::flush;
    out.send({std::move(path), std::nullopt});
    return;
  }
  // Both sizes are scaled from the one decoded image.
  Thumbnail large = crop_scale_square(image->rgb.data(), image->width, image->height, kNowPlayingCoverSide, format);
  Thumbnail small = crop_scale_square(image->rgb.data(), image->width, image->height, kMiniCoverSide, format);
  out.send({std::move(path), std::pair{std::move(large), std::move(small)}});
}

void tile_cover_thread(std::string file, std::string url, PixelFormat format, Sender<TileCover> out) {
  auto image = decode_jpeg_file(file);
  if (!image) {
    out.send({std::move(url), std::nullopt});
    return;
  }
  out.send({std::move(url), crop_scale_square(image->rgb.data(), image->width, image->height, kTileCoverSide, format)});
}

void start_now_playing_cover(std::string path, PixelFormat format, const Sender<NowPlayingCover>& out,
                             std::ostream& warnings) {
  try {
    // The path is copied rather than moved because the catch branch still needs it; warnings is
    // passed by reference, so the stream must outlive the thread.
    std::thread(now_playing_cover_thread, path, format, out, std::ref(warnings)).detach();
  } catch (const std::system_error&) {
    out.send({std::move(path), std::nullopt});
  }
}

void start_tile_cover(std::string file, std::string url, PixelFormat format, const Sender<TileCover>& out) {
  try {
    // The file is moved but the URL is copied, since only the URL goes into the failure message.
    std::thread(tile_cover_thread, std::move(file), url, format, out).detach();
  } catch (const std::system_error&) {
    out.send({std::move(url), std::nullopt});
  }
}

}  // namespace quavermix::ui
