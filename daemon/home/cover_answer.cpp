#include "daemon/home/cover_answer.hpp"

#include <system_error>

#include "daemon/home/cover_dir.hpp"
#include "daemon/home/cover_prune.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {

ipc::BrowseResult cover_answer(const CoverStore& store, const std::string& url) {
  if (store.dir.empty()) return {ipc::BrowseResult::Error{"no cover dir"}};
  const auto file = cover_file_name(store.dir, url);
  ipc::BrowseResult cover{ipc::BrowseResult::Cover{url, ipc::to_valid_utf8(file.string())}};
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) return cover;
  auto downloaded = download_cover(store.http, url, file);
  if (!downloaded) {
    const CoverFailure& f = downloaded.error();
    std::string text = f.stage == CoverFailure::Stage::Status ? "cover download: " + f.text : f.text;
    return {ipc::BrowseResult::Error{ipc::to_valid_utf8(text)}};
  }
  prune_cover_cache(store.dir, file);
  return cover;
}

}  // namespace quavermix::daemon
