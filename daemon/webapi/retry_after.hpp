// The wait a 429 answer asks for, from its Retry-After header.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quavermix::daemon::webapi {

// Whole seconds as an unsigned decimal with one optional leading "+"; anything else (absent,
// empty, a date, a sign alone, a fraction, a negative or too large value, non-visible bytes)
// gives 1.
std::uint64_t parse_retry_after(std::optional<std::string_view> header);

}  // namespace quavermix::daemon::webapi
