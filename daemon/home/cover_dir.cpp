#include "daemon/home/cover_dir.hpp"

#include <system_error>

namespace quavermix::daemon {

std::filesystem::path make_cover_dir(const std::filesystem::path& cache_dir) {
  std::filesystem::path dir = cache_dir / "covers";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

}  // namespace quavermix::daemon
