/*
 * Composes Vietnamese letters by replacing only the last UTF-8 character of the query. A modifier
 * key turns a plain single-byte letter into its pair from kModifiers. A tone key finds the last
 * character anywhere in kVowels and swaps in the same row's cell for that tone. A key that matches
 * neither is appended as typed.
 */
#include "ui/app/search/telex.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quavermix::ui {
namespace {

// One row per vowel; columns: no mark, grave, acute, hook above, tilde, dot below.
constexpr std::array<std::array<std::string_view, 6>, 12> kVowels{{
    {"a", "à", "á", "ả", "ã", "ạ"},
    {"ă", "ằ", "ắ", "ẳ", "ẵ", "ặ"},
    {"â", "ầ", "ấ", "ẩ", "ẫ", "ậ"},
    {"e", "è", "é", "ẻ", "ẽ", "ẹ"},
    {"ê", "ề", "ế", "ể", "ễ", "ệ"},
    {"i", "ì", "í", "ỉ", "ĩ", "ị"},
    {"o", "ò", "ó", "ỏ", "õ", "ọ"},
    {"ô", "ồ", "ố", "ổ", "ỗ", "ộ"},
    {"ơ", "ờ", "ớ", "ở", "ỡ", "ợ"},
    {"u", "ù", "ú", "ủ", "ũ", "ụ"},
    {"ư", "ừ", "ứ", "ử", "ữ", "ự"},
    {"y", "ỳ", "ý", "ỷ", "ỹ", "ỵ"},
}};

struct Modifier {
  char plain, key;
  std::string_view result;
};
// A pair applies only to the plain letter, so "ddd" gives "đd" and "ew" stays "ew".
constexpr Modifier kModifiers[] = {
    {'a', 'a', "â"}, {'a', 'w', "ă"}, {'d', 'd', "đ"}, {'e', 'e', "ê"},
    {'o', 'o', "ô"}, {'o', 'w', "ơ"}, {'u', 'w', "ư"},
};

// Columns index kVowels. 'z' picks column 0, the unmarked vowel, so "aassz" gives "â".
std::optional<std::size_t> tone_column(char c) {
  switch (c) {
    case 'z': return 0;
    case 'f': return 1;
    case 's': return 2;
    case 'r': return 3;
    case 'x': return 4;
    case 'j': return 5;
    default: return std::nullopt;
  }
}

// Byte length of the last UTF-8 character of a non-empty text.
std::size_t last_char_len(std::string_view s) {
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return s.size() - i;
}

}  // namespace

void type_letter(std::string& query, char c, bool telex) {
  // With Telex off, or with nothing to modify, each key is appended unchanged.
  if (!telex || query.empty()) {
    query.push_back(c);
    return;
  }
  const std::size_t len = last_char_len(query);
  const std::string_view last = std::string_view(query).substr(query.size() - len);
  const auto replace_last = [&](std::string_view with) {
    query.resize(query.size() - len);
    query.append(with);
  };
  for (const auto& m : kModifiers) {
    // Modifiers are tried before tones, so after "a" the key 'w' makes "ă" and is never taken for
    // a tone.
    if (last.size() == 1 && last[0] == m.plain && c == m.key) {
      replace_last(m.result);
      return;
    }
  }
  if (const auto column = tone_column(c)) {
    for (const auto& row : kVowels) {
      for (const auto& cell : row) {
        // Matching any cell lets a new tone replace an old one. Typing the same tone again yields
        // the same cell, so "aass" stays "ấ".
        if (cell == last) {
          replace_last(row[*column]);
          return;
        }
      }
    }
  }
  // A tone key after a consonant or a space lands here, so "ts" stays "ts".
  query.push_back(c);
}

void remove_last_char(std::string& query) {
  // Cutting a whole UTF-8 character keeps the query valid; an empty query is left as it is.
  if (!query.empty()) query.resize(query.size() - last_char_len(query));
}

}  // namespace quavermix::ui
