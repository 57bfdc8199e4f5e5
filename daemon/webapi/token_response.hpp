// The token endpoint's 2xx answer: a short-lived access token and maybe a new refresh token.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace quavermix::daemon::webapi {

struct TokenResponse {
  std::string access_token;
  std::uint64_t expires_in = 0;
  std::optional<std::string> refresh_token;
};

// Strict: both required keys, a repeated key or trailing text fail. The error text never
// quotes the answer (it holds secrets).
Result<TokenResponse> parse_token_response(std::string_view text);

}  // namespace quavermix::daemon::webapi
