// Wall-clock milliseconds since the Unix epoch, shared by both programs so their position
// estimates agree.
#pragma once

#include <cstdint>

namespace quavermix::ipc {

// 0 when the clock reads before the epoch.
std::uint64_t now_ms();

}  // namespace quavermix::ipc
