/*
 * Reads the wall clock in milliseconds and estimates playback position from a stamped position.
 */
#include "ipc/clock.hpp"

#include <ctime>

#include "ipc/messages.hpp"

namespace quavermix::ipc {

std::uint64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

std::uint32_t State::estimate_position_ms(std::uint64_t now) const {
  // While paused, or when the stamp is ahead of now, no time is added. Example: position 1000,
  // stamp 5000, now 7500 gives 3500, which is then capped at the track's duration.
  std::uint64_t elapsed = (playing && now >= position_stamp_ms) ? now - position_stamp_ms : 0;
  // Saturate: a stamp far in the past must not wrap around.
  std::uint64_t total = elapsed > UINT64_MAX - position_ms ? UINT64_MAX : position_ms + elapsed;
  if (track && total > track->duration_ms) total = track->duration_ms;
  return static_cast<std::uint32_t>(total);
}

}  // namespace quavermix::ipc
