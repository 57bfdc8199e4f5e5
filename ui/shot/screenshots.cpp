/*
 * Takes timed PNG screenshots into one folder: setup creates the folder and sets the first due
 * time, and maybe_take, called with the current time, writes the next numbered file when due and
 * schedules the one after. A failed write is only warned about and the numbering moves on.
 */
#include "ui/shot/screenshots.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/files.hpp"
#include "common/unique_fd.hpp"
#include "ui/shot/png_writer.hpp"

namespace quavermix::ui {
namespace {

Status write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
  // A link planted under the shot's name must not redirect the write.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) return Error{errno_text(errno)};
  if (auto written = write_all(fd.get(), {reinterpret_cast<const char*>(data.data()), data.size()}); !written)
    return written;
  // A failed close is reported like a failed open or write.
  if (!fd.close()) return Error{errno_text(errno)};
  return ok_status();
}

}  // namespace

Screenshots Screenshots::setup(std::filesystem::path folder, time_point now) {
  std::error_code ec;
  // Errors are ignored here; writes into a missing folder then fail and are warned about.
  std::filesystem::create_directories(folder, ec);  // 0777 less the umask
  return Screenshots(std::move(folder), now + kFirstDelay);
}

void Screenshots::maybe_take(const Surface& surface, const PixelFormat& format, time_point now,
                             const Console& console) {
  if (now < next_shot_) return;
  // Counted from now, not from the old due time, so a late frame takes one shot, not a burst.
  next_shot_ = now + kInterval;
  // Zero-padded to three digits: shot-000.png, shot-001.png, and wider past 999.
  auto path = folder_ / fmt::format("shot-{:03}.png", counter_);
  ++counter_;  // a failed number is not reused
  if (auto written = write_whole_file(path, encode_png(surface, format)); !written) {
    console.warn(fmt::format("screenshot {}: {}", path.native(), written.error()));
  }
}

}  // namespace quavermix::ui
