// Making outside text safe to show. Names and link targets of other processes end up in log
// lines, and a control character there could forge or garble a line; the one-shot layout modes
// print their reason texts as a quoted literal.
#pragma once

#include <string>
#include <string_view>

namespace quavermix::daemon {

// `text` with invalid UTF-8 replaced by U+FFFD and every control character (C0, DEL, C1)
// written as \n, \r, \t, \0 or \u{hex}. Everything else stays as it is.
std::string escape_controls(std::string_view text);

// `text` between double quotes; '"' and '\' get a backslash, \n \r \t \0 as such, and control
// characters, combining marks and other characters that are not printable as \u{hex}.
std::string quoted_literal(std::string_view text);

}  // namespace quavermix::daemon
