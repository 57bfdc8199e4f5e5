/*
 * Trims and splits text as views into the caller's buffer, so the input must outlive the results.
 */
#include "daemon/base/ascii_text.hpp"

namespace quavermix::daemon {

std::string_view trim_ascii_space(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    out.push_back(text.substr(start, nl - start));
    // Stepping past each newline means a trailing "\n" adds no empty line: "a\n" gives {"a"},
    // while "a\n\nb" gives {"a", "", "b"}.
    start = nl + 1;
  }
  return out;
}

}  // namespace quavermix::daemon
