/*
 * Checks and decodes UTF-8 by hand. sequence_len measures the well-formed sequence at a byte
 * offset, and decode_at turns a sequence of that length into its scalar value. Validation, lossy
 * repair, character walking and both trims build on these two, so they all agree on what one
 * character is. Each invalid byte costs exactly one byte of input.
 */
#include "ipc/utf8.hpp"

#include <cstdint>

namespace quavermix::ipc {
namespace {

// Length of the valid sequence at `i`, or 0 when it is not one.
std::size_t sequence_len(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n;
  // lo and hi bound the second byte. The narrowed ranges for E0, ED, F0 and F4 reject overlong
  // forms, surrogates and values above U+10FFFF. For example, ED A0 80 fails because A0 is above
  // 9F.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    // C0, C1 and F5-FF never start a sequence, and a stray continuation byte (80-BF) also ends up
    // here.
    return 0;
  }
  // A sequence cut off by the end of the input counts as invalid, so a trailing E2 80 gives 0.
  if (i + n > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  return n;
}

// n must be a length returned by sequence_len; anything other than 1 to 3 is decoded as four
// bytes.
std::uint32_t decode_at(std::string_view s, std::size_t i, std::size_t n) {
  auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[k])); };
  switch (n) {
    case 1: return b(i);
    // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    case 2: return ((b(i) & 0x1F) << 6) | (b(i + 1) & 0x3F);
    case 3: return ((b(i) & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
    default:
      return ((b(i) & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
  }
}

}  // namespace

bool is_unicode_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::uint32_t next_char(std::string_view s, std::size_t& at) {
  std::size_t n = sequence_len(s, at);
  // Skipping a single byte lets the walk pick up again at the next byte. A trailing E2 80
  // therefore yields two U+FFFD.
  if (n == 0) {
    ++at;
    return 0xFFFD;
  }
  std::uint32_t c = decode_at(s, at, n);
  at += n;
  return c;
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    // Fast path over ASCII.
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = sequence_len(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string to_valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = sequence_len(s, i);
    if (n == 0) {
      // One U+FFFD is appended per rejected byte, not per broken sequence.
      out.append("\xEF\xBF\xBD");
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::size_t utf8_prefix_len(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s.size();
  std::size_t n = max_bytes;
  // Step back over continuation bytes to the start of the character that does not fit.
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

std::string_view trim_end_unicode_space(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t n = end - start;
    // The length check ensures that start..end is exactly one valid character. Trimming stops at
    // the first character not in the space list, such as U+200B.
    if (sequence_len(s, start) != n || !is_unicode_space(decode_at(s, start, n))) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim_unicode_space(std::string_view s) {
  std::size_t at = 0;
  while (at < s.size()) {
    std::size_t start = at;
    // At the first non-space character, the rest of the string from its start is trimmed at the
    // end. A string made only of spaces returns empty.
    if (!is_unicode_space(next_char(s, at))) return trim_end_unicode_space(s.substr(start));
  }
  return {};
}

}  // namespace quavermix::ipc
