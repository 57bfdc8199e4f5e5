/*
 * Builds WebApiError values and renders them. Each text-carrying factory passes its text through
 * to_valid_utf8, and display formats each variant with a visitor.
 */
#include "daemon/webapi/webapi_error.hpp"

#include <fmt/format.h>

#include "ipc/utf8.hpp"

namespace quavermix::daemon::webapi {

WebApiError WebApiError::http(std::string_view text) { return {Http{ipc::to_valid_utf8(text)}}; }

WebApiError WebApiError::api(long status, std::string_view body) {
  return {Api{static_cast<std::uint16_t>(status), ipc::to_valid_utf8(body)}};
}

WebApiError WebApiError::io(std::string_view text) { return {Io{ipc::to_valid_utf8(text)}}; }

std::string WebApiError::display() const {
  struct Text {
    std::string operator()(const Http& e) const { return "http: " + e.text; }
    std::string operator()(const Api& e) const { return fmt::format("api returned {}: {}", e.status, e.body); }
    std::string operator()(const RateLimited& e) const { return fmt::format("rate limited, retry after {}s", e.seconds); }
    std::string operator()(const Io& e) const { return "io: " + e.text; }
  };
  // std::visit needs an operator() for every alternative, so a new error kind must also be added
  // to Text.
  return std::visit(Text{}, value);
}

bool WebApiError::is_status(std::uint16_t status) const {
  auto* api = std::get_if<Api>(&value);
  // Only Api errors carry a status, so a RateLimited error from a 429 answers false even to
  // is_status(429).
  return api && api->status == status;
}

}  // namespace quavermix::daemon::webapi
