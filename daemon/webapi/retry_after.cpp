/*
 * Turns a Retry-After header into a wait in whole seconds, falling back to 1 for anything it
 * cannot read.
 */
#include "daemon/webapi/retry_after.hpp"

#include <charconv>

namespace quavermix::daemon::webapi {

std::uint64_t parse_retry_after(std::optional<std::string_view> header) {
  if (!header) return 1;
  std::string_view v = *header;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return 1;
  for (char c : v)
    if (c < '0' || c > '9') return 1;
  std::uint64_t seconds = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), seconds);
  // A value too large for 64 bits sets ec, so it also gives 1.
  if (ec != std::errc() || end != v.data() + v.size()) return 1;
  return seconds;
}

}  // namespace quavermix::daemon::webapi
