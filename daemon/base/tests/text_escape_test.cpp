// Escaping outside text for log lines and for the quoted reason of the layout modes.
#include <gtest/gtest.h>

#include "daemon/base/text_escape.hpp"

namespace quavermix::daemon {
namespace {

TEST(TextEscape, Controls) {
  struct Case {
    std::string in, want;
  };
  // The std::string(ptr, 5) form keeps the embedded NUL, which a plain literal would cut off. The
  // invalid byte 0xFF comes out as the three bytes of U+FFFD.
  const Case cases[] = {
      {"retroarch", "retroarch"},
      {"fake\ngame detected: x", "fake\\ngame detected: x"},
      {std::string("a\0b\r\t", 5), "a\\0b\\r\\t"},
      {"\x1b[31mred", "\\u{1b}[31mred"},
      {"\x7f \xc2\x85", "\\u{7f} \\u{85}"},
      {"Tr\xe1\xba\xa7n \"q\" \\", "Tr\xe1\xba\xa7n \"q\" \\"},
      {"bad\xff", "bad\xef\xbf\xbd"},
  };
  // The input is streamed into the failure message so that a mismatch names its case.
  for (const auto& c : cases) EXPECT_EQ(escape_controls(c.in), c.want) << c.in;
}

// quoted_literal adds surrounding quotes and backslash-escapes '"' and '\'. It also escapes
// characters without a visible width of their own: combining marks, zero-width and no-break
// spaces, and private use.
TEST(TextEscape, QuotedLiteral) {
  struct Case {
    std::string in, want;
  };
  // Letters, symbols and emoji with a positive width pass through unchanged even though they are
  // multi-byte.
  const Case cases[] = {
      {"/a/b: No such file or directory", "\"/a/b: No such file or directory\""},
      {"say \"hi\" \\ it's", "\"say \\\"hi\\\" \\\\ it's\""},
      {std::string("\n\r\t\0", 4), "\"\\n\\r\\t\\0\""},
      {"\x01\x7f", "\"\\u{1}\\u{7f}\""},
      {"Vi\xe1\xbb\x87t \xe2\x82\xac \xf0\x9f\x8e\xb5", "\"Vi\xe1\xbb\x87t \xe2\x82\xac \xf0\x9f\x8e\xb5\""},
      {"e\xcc\x81", "\"e\\u{301}\""},                // combining acute
      {"a\xe2\x80\x8b" "b\xc2\xa0", "\"a\\u{200b}b\\u{a0}\""},  // zero-width space, no-break space
      {"\xee\x80\x80", "\"\\u{e000}\""},              // private use
  };
  for (const auto& c : cases) EXPECT_EQ(quoted_literal(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace quavermix::daemon
