/*
 * Answers a cover request with the path of a local copy of the image, and downloads it only when
 * the covers folder lacks it. cached_cover_answer only looks in the folder. cover_answer reuses
 * it, then downloads to the SHA-1 name, prunes the folder around the new file and returns Cover.
 */
#include "daemon/home/cover_answer.hpp"

#include <system_error>

#include "daemon/home/cover_dir.hpp"
#include "daemon/home/cover_prune.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {

namespace {

ipc::BrowseResult cover_of(const std::string& url, const std::filesystem::path& file) {
  return {ipc::BrowseResult::Cover{url, ipc::to_valid_utf8(file.string())}};
}

}  // namespace

std::optional<ipc::BrowseResult> cached_cover_answer(const CoverStore& store, const std::string& url) {
  if (store.dir.empty()) return ipc::BrowseResult{ipc::BrowseResult::Error{"no cover dir"}};
  const auto file = cover_file_name(store.dir, url);
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) return cover_of(url, file);
  return std::nullopt;
}

ipc::BrowseResult cover_answer(const CoverStore& store, const std::string& url) {
  // The no-folder error also comes back here, so the download path below always has a dir.
  if (auto cached = cached_cover_answer(store, url)) return std::move(*cached);
  const auto file = cover_file_name(store.dir, url);
  auto downloaded = download_cover(store.http, url, file);
  if (!downloaded) {
    const CoverFailure& f = downloaded.error();
    // Only a non-2xx status gets the prefix, e.g. HTTP 404 becomes cover download: HTTP 404;
    // client and system texts pass unchanged.
    std::string text = f.stage == CoverFailure::Stage::Status ? "cover download: " + f.text : f.text;
    return {ipc::BrowseResult::Error{ipc::to_valid_utf8(text)}};
  }
  prune_cover_cache(store.dir, file);
  return cover_of(url, file);
}

}  // namespace quavermix::daemon
