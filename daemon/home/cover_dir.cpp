/*
 * Places the covers folder under the cache folder and names each cover in it by the SHA-1 hex of a
 * key.
 */
#include "daemon/home/cover_dir.hpp"

#include <system_error>

#include "daemon/home/sha1_hex.hpp"

namespace quavermix::daemon {

std::filesystem::path make_cover_dir(const std::filesystem::path& cache_dir) {
  std::filesystem::path dir = cache_dir / "covers";
  std::error_code ec;
  // The error is dropped and the path is returned either way.
  std::filesystem::create_directories(dir, ec);
  return dir;
}

std::filesystem::path cover_file_name(const std::filesystem::path& cover_dir, std::string_view key) {
  return cover_dir / (sha1_hex(key) + ".jpg");
}

}  // namespace quavermix::daemon
