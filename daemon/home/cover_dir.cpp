#include "daemon/home/cover_dir.hpp"

#include <mutex>

namespace quavermix::daemon {
namespace {
std::mutex mu;
std::optional<std::filesystem::path> recorded;
}  // namespace

void set_cover_dir(const std::filesystem::path& dir) {
  std::lock_guard lock(mu);
  if (!recorded) recorded = dir;
}

std::optional<std::filesystem::path> cover_dir() {
  std::lock_guard lock(mu);
  return recorded;
}

}  // namespace quavermix::daemon
