// What can go wrong talking to the Web API, as a value. The display text is what a user sees in
// a browse error and what the jobs log, so every text it carries is valid UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "common/result.hpp"

namespace quavermix::daemon::webapi {

struct WebApiError {
  // The HTTP client's description: transport failure, or a 2xx body that cannot be read.
  struct Http {
    std::string text;
  };
  struct Api {
    std::uint16_t status = 0;
    std::string body;
  };
  struct RateLimited {
    std::uint64_t seconds = 1;
  };
  struct Io {
    std::string text;
  };
  using Value = std::variant<Http, Api, RateLimited, Io>;

  Value value;

  static WebApiError http(std::string_view text);
  static WebApiError api(long status, std::string_view body);
  static WebApiError rate_limited(std::uint64_t seconds) { return {RateLimited{seconds}}; }
  static WebApiError io(std::string_view text);

  // "http: {}", "api returned {}: {}", "rate limited, retry after {}s", "io: {}".
  std::string display() const;
  // An Api error with this status.
  bool is_status(std::uint16_t status) const;
};

// A value or a WebApiError.
template <class T>
using ApiResult = Result<T, WebApiError>;

}  // namespace quavermix::daemon::webapi
