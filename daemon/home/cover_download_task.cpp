/*
 * Posts a job onto the pool that makes sure a track's cover file exists, downloading and pruning
 * only when it is missing, then calls ready with the track URI and path. A failed download logs
 * one warning and skips ready.
 */
#include "daemon/home/cover_download_task.hpp"

#include <boost/asio/post.hpp>

#include <system_error>
#include <utility>

#include "daemon/base/log.hpp"
#include "daemon/home/cover_prune.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {

void cover_download_task(boost::asio::thread_pool& pool, std::string track_uri, std::string image_url,
                         std::filesystem::path cover_file, CoverStore store, CoverReadyFn ready) {
  // Everything is moved into the lambda, so the job owns its data after this function returns.
  boost::asio::post(pool, [uri = std::move(track_uri), url = std::move(image_url), file = std::move(cover_file),
                           store = std::move(store), ready = std::move(ready)]() mutable {
    std::error_code ec;
    // An error from exists reads as missing and leads to a download.
    if (!std::filesystem::exists(file, ec)) {
      auto downloaded = download_cover(store.http, url, file);
      if (!downloaded) {
        const CoverFailure& f = downloaded.error();
        const char* what = f.stage == CoverFailure::Stage::Write ? "cover write" : "cover download";
        log::core().warn("{}: {}", what, ipc::to_valid_utf8(f.text));
        return;
      }
      prune_cover_cache(store.dir, file);
    }
    ready(std::move(uri), file.string());
  });
}

}  // namespace quavermix::daemon
