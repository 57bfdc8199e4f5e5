/*
 * Table tests for turning a Retry-After header into seconds, with 1 as the fallback, and for form
 * and path-segment URL encoding.
 */
#include <gtest/gtest.h>

#include "daemon/webapi/retry_after.hpp"
#include "daemon/webapi/url_encoding.hpp"

namespace quavermix::daemon::webapi {
namespace {

// Only digits with at most one leading '+' give a value, up to 18446744073709551615; anything else
// falls back to 1: one past that maximum, a sign alone or doubled, '-', a fraction, a trailing
// space or NUL, a date, or an absent header.
TEST(WebApiRetryAfter, Table) {
  struct Case {
    std::optional<std::string_view> header;
    std::uint64_t seconds;
  } cases[] = {
      {"120", 120},
      {"+7", 7},
      {"0", 0},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", 1},
      {"-7", 1},
      {"1.5", 1},
      {"abc", 1},
      {"", 1},
      {"+", 1},
      {"-", 1},
      {"++7", 1},
      {"7 ", 1},
      {"Wed, 21 Oct 2015 07:28:00 GMT", 1},
      {std::string_view("7\0", 2), 1},
      {std::nullopt, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_retry_after(c.header), c.seconds) << (c.header ? std::string(*c.header) : "(absent)");
}

// Form encoding turns a space into '+', percent-encodes ',' and '~' and keeps '*'. path_segment
// keeps unreserved characters but encodes '/', '?', '#' and space, and encodes "." and ".." in
// full.
TEST(WebApiUrlEncoding, FormAndPathSegment) {
  EXPECT_EQ(form_urlencode({}), "");
  EXPECT_EQ(form_urlencode({{"type", "track,album"}, {"q", "Sơn Tùng M-TP*._~"}}),
            "type=track%2Calbum&q=S%C6%A1n+T%C3%B9ng+M-TP*._%7E");
  EXPECT_EQ(path_segment("abcXYZ09-._~"), "abcXYZ09-._~");
  EXPECT_EQ(path_segment("../me?x=1#f /"), "..%2Fme%3Fx%3D1%23f%20%2F");
  EXPECT_EQ(path_segment(".."), "%2E%2E");
  EXPECT_EQ(path_segment("."), "%2E");
  EXPECT_EQ(path_segment(""), "");
}

}  // namespace
}  // namespace quavermix::daemon::webapi
