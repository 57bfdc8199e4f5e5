#include "ui/platform/monotonic_clock.hpp"

#include <thread>

namespace quavermix::ui {

// std::this_thread::sleep_until waits out signals itself, so a quit signal ends the frame only
// after the sleep, as with any other wait of the loop.
void SteadyClock::sleep_until(time_point deadline) { std::this_thread::sleep_until(deadline); }

}  // namespace quavermix::ui
