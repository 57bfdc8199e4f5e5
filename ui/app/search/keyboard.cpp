/*
 * Answers what key sits at a keyboard position and how many keys a row has. Rows 0 to 2 come from
 * the letter strings; row 3 holds four special keys.
 */
#include "ui/app/search/keyboard.hpp"

#include <string_view>

namespace quavermix::ui {
namespace {

constexpr std::string_view kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};

}  // namespace

std::size_t keyboard_row_len(std::size_t row) {
  // Letter rows take their lengths from the strings: 10, 9 and 7 keys.
  if (row < 3) return kLetterRows[row].size();
  return row == 3 ? 4 : 0;
}

KeyboardKey keyboard_key_at(std::size_t row, std::size_t col) {
  using K = KeyboardKey::Kind;
  if (row < 3) {
    const auto& keys = kLetterRows[row];
    return {K::Letter, col < keys.size() ? keys[col] : ' '};
  }
  // Every row from 3 on uses this switch, and any column from 3 on is Go.
  switch (col) {
    case 0: return {K::Space, ' '};
    case 1: return {K::Delete, ' '};
    case 2: return {K::Language, ' '};
    default: return {K::Go, ' '};
  }
}

}  // namespace quavermix::ui
