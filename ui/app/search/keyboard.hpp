// The on-screen keyboard of the Search tab: three letter rows (QWERTY order) and a row of four
// special keys. Positions are (row, column) from the top left.
#pragma once

#include <cstddef>

namespace quavermix::ui {

struct KeyboardKey {
  enum class Kind { Letter, Space, Delete, Language, Go };
  Kind kind = Kind::Letter;
  char letter = ' ';  // lower case; ' ' past the end of a letter row

  bool operator==(const KeyboardKey&) const = default;
};

inline constexpr std::size_t kKeyboardRows = 4;

// Keys in row `row` (10, 9, 7, 4); 0 for a row that does not exist.
std::size_t keyboard_row_len(std::size_t row);

// The key at (row, col). Past the end of a letter row: a space; from column 3 on in the last
// row: Go.
KeyboardKey keyboard_key_at(std::size_t row, std::size_t col);

}  // namespace quavermix::ui
