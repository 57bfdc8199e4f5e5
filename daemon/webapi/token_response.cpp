/*
 * Parses the token endpoint's JSON answer with the strict reader; the lambda looks up the three
 * known keys, requires the first two and reads the refresh token through string_or_null.
 */
#include "daemon/webapi/token_response.hpp"

#include "daemon/webapi/strict_json.hpp"

namespace quavermix::daemon::webapi {

Result<TokenResponse> parse_token_response(std::string_view text) {
  auto read = [](JsonView v) {
    Fields<3> f(v, {"access_token", "expires_in", "refresh_token"});
    TokenResponse t;
    t.access_token = read_string(required(f[0], "access_token"));
    t.expires_in = read_u64(required(f[1], "expires_in"));
    t.refresh_token = string_or_null(f[2]);
    return t;
  };
  auto r = read_strict<TokenResponse>(text, read);
  // The strict reader's message becomes the Error text unchanged.
  if (auto* e = std::get_if<StrictError>(&r)) return Error{e->message};
  return std::get<TokenResponse>(std::move(r));
}

}  // namespace quavermix::daemon::webapi
