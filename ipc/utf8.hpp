// UTF-8 helpers: validation, lossy repair (U+FFFD), cutting on a character boundary, and the
// trailing Unicode white-space trim of the line reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quavermix::ipc {

bool is_valid_utf8(std::string_view s);

// `s` with every invalid sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view s);

// Length of the longest prefix of valid UTF-8 `s` of at most `max_bytes` that ends on a
// character boundary.
std::size_t utf8_prefix_len(std::string_view s, std::size_t max_bytes);

// `s` without the Unicode white space at its end (U+0009-U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000). `s` must be valid UTF-8.
std::string_view trim_end_unicode_space(std::string_view s);

// `s` without that white space at either end. `s` must be valid UTF-8.
std::string_view trim_unicode_space(std::string_view s);

// Whether `c` is one of the white-space characters listed above.
bool is_unicode_space(std::uint32_t c);

// The character starting at `at`, moving `at` past it; an invalid sequence gives U+FFFD and
// moves one byte. `at` must be below s.size().
std::uint32_t next_char(std::string_view s, std::size_t& at);

}  // namespace quavermix::ipc
