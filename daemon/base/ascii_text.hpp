// Small readers for the plain ASCII text files and tool outputs of the console (card lists,
// the process table, preference files): white space is the C locale's, nothing else is
// interpreted.
#pragma once

#include <string_view>
#include <vector>

namespace quavermix::daemon {

// ' ', '\t', '\n', '\v', '\f' or '\r'.
constexpr bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// `s` without leading and trailing ASCII white space.
std::string_view trim_ascii_space(std::string_view s);

// The lines of `text` without their "\n"; a last line without one counts, an empty text has none.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace quavermix::daemon
