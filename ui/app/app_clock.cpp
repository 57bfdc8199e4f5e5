#include "ui/app/app_clock.hpp"

#include "ipc/clock.hpp"

namespace quavermix::ui {

AppClock::TimePoint SystemClock::now() const { return std::chrono::steady_clock::now(); }

std::uint64_t SystemClock::wall_ms() const { return ipc::now_ms(); }

std::tm SystemClock::local_time() const {
  const std::time_t t = std::time(nullptr);
  std::tm out{};
  // The C library reads TZ or /etc/localtime; without either it is UTC.
  localtime_r(&t, &out);
  return out;
}

}  // namespace quavermix::ui
