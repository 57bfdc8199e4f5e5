// The monotonic clock as a parameter, so the token expiry and the home-feed cache can be tested
// without waiting.
#pragma once

#include <chrono>
#include <functional>

namespace quavermix::daemon::webapi {

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

inline std::chrono::steady_clock::time_point real_steady_now() { return std::chrono::steady_clock::now(); }

}  // namespace quavermix::daemon::webapi
