#include "ui/shot/screenshots.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "ui/platform/device/kernel.hpp"
#include "ui/shot/png_writer.hpp"

namespace quavermix::ui {
namespace {

// The errno of the failure, 0 on success.
int write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
  // A link planted under the shot's name must not redirect the write.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : EIO;
      ::close(fd);
      return err;
    }
    data = data.subspan(static_cast<std::size_t>(n));
  }
  return ::close(fd) < 0 ? errno : 0;
}

}  // namespace

Screenshots Screenshots::setup(std::filesystem::path folder, time_point now) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);  // 0777 less the umask
  return Screenshots(std::move(folder), now + kFirstDelay);
}

void Screenshots::maybe_take(const Surface& surface, const PixelFormat& format, time_point now,
                             const Console& console) {
  if (now < next_shot_) return;
  next_shot_ = now + kInterval;
  auto path = folder_ / fmt::format("shot-{:03}.png", counter_);
  ++counter_;  // a failed number is not reused
  if (int err = write_whole_file(path, encode_png(surface, format)); err != 0) {
    console.warn(fmt::format("screenshot {}: {}", path.native(), error_text(err)));
  }
}

}  // namespace quavermix::ui
