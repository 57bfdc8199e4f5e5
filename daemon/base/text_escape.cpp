#include "daemon/base/text_escape.hpp"

#include <fmt/format.h>
#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "ipc/utf8.hpp"

namespace quavermix::daemon {
namespace {

// Decodes one code point of valid UTF-8 at s[i] and moves i past it.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return c;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

struct Range {
  char32_t lo, hi;
};

// Characters the C library calls printable with a width, that still must not be shown raw:
// spaces other than U+0020, private use, and format characters of non-zero width.
constexpr Range kHidden[] = {
    {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x1680, 0x1680},
    {0x2000, 0x200A},   {0x202F, 0x202F},   {0x205F, 0x205F},   {0x3000, 0x3000},
    {0xE000, 0xF8FF},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0xF0000, 0x10FFFF},
};

// Zero-width characters that are letters of their own (Hangul vowel and final jamo), not marks.
constexpr Range kZeroWidthLetters[] = {{0x1160, 0x11FF}, {0xD7B0, 0xD7FF}};

bool in(const Range* begin, const Range* end, char32_t c) {
  return std::any_of(begin, end, [c](const Range& r) { return c >= r.lo && c <= r.hi; });
}

locale_t utf8_locale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
  return loc;
}

bool is_shown_raw(char32_t c) {
  if (c < 0x80) return !is_control(c);
  if (is_control(c) || in(std::begin(kHidden), std::end(kHidden), c)) return false;
  locale_t loc = utf8_locale();
  if (!loc) return true;  // no character tables: only the ranges above are known
  auto wc = static_cast<wint_t>(c);
  if (!iswprint_l(wc, loc)) return false;
  if (in(std::begin(kZeroWidthLetters), std::end(kZeroWidthLetters), c)) return true;
  // Combining marks and zero-width format characters have no width of their own.
  locale_t old = uselocale(loc);
  int width = wcwidth(static_cast<wchar_t>(c));
  uselocale(old);
  return width > 0;
}

void append_escape(std::string& out, char32_t c) {
  switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case 0: out += "\\0"; return;
    default: fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(c));
  }
}

template <class Keep>
std::string escape_with(std::string_view text, Keep keep) {
  std::string valid = ipc::to_valid_utf8(text);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    std::size_t start = i;
    char32_t c = next_code_point(valid, i);
    if (keep(c))
      out.append(valid, start, i - start);
    else
      append_escape(out, c);
  }
  return out;
}

}  // namespace

std::string escape_controls(std::string_view text) {
  return escape_with(text, [](char32_t c) { return !is_control(c); });
}

std::string quoted_literal(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0, n = text.size(); i < n;) {
    std::size_t j = text.find_first_of("\"\\", i);
    if (j == std::string_view::npos) j = n;
    out += escape_with(text.substr(i, j - i), is_shown_raw);
    if (j < n) {
      out += '\\';
      out += text[j];
    }
    i = j + 1;
  }
  out += '"';
  return out;
}

}  // namespace quavermix::daemon
