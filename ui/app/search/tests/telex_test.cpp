// Telex composition and the keyboard layout of the Search tab.
#include <gtest/gtest.h>

#include <string>

#include "ui/app/search/keyboard.hpp"
#include "ui/app/search/telex.hpp"

namespace quavermix::ui {
namespace {

std::string type_all(const std::string& keys, bool telex) {
  std::string q;
  for (char c : keys) type_letter(q, c, telex);
  return q;
}

TEST(Telex, ComposesLikeTheTables) {
  struct Case {
    const char* keys;
    bool telex;
    const char* want;
  } cases[] = {
      // modifier pairs, on the plain letter only
      {"aa", true, "â"}, {"aw", true, "ă"}, {"dd", true, "đ"}, {"ee", true, "ê"},
      {"oo", true, "ô"}, {"ow", true, "ơ"}, {"uw", true, "ư"}, {"ew", true, "ew"},
      {"asa", true, "áa"}, {"ddd", true, "đd"},
      // a tone lands on the vowel just typed; another tone replaces it; the same one is consumed
      {"aas", true, "ấ"}, {"aass", true, "ấ"}, {"aassz", true, "â"}, {"aasf", true, "ầ"},
      {"hoas", true, "hoá"}, {"hoans", true, "hoans"},
      {"owj", true, "ợ"}, {"uwx", true, "ữ"}, {"yr", true, "ỷ"}, {"ix", true, "ĩ"}, {"awj", true, "ặ"},
      {"az", true, "a"}, {"ez", true, "e"},
      // a tone key with nothing before it, or after a consonant, is a letter
      {"s", true, "s"}, {"f", true, "f"}, {"ts", true, "ts"}, {"a s", true, "a s"},
      {"vieejt nam", true, "việt nam"}, {"tieesng", true, "tiếng"}, {"vieetj", true, "viêtj"},
      // Telex off types every key as it is
      {"aa", false, "aa"}, {"as", false, "as"}, {"ow", false, "ow"},
  };
  for (const auto& c : cases) EXPECT_EQ(type_all(c.keys, c.telex), c.want) << c.keys << " telex " << c.telex;
}

TEST(Telex, RemoveLastCharTakesOneComposedLetter) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {{"hoá", "ho"}, {"ấ", ""}, {"ab", "a"}, {"", ""}, {"đ", ""}, {"a ", "a"}};
  for (const auto& c : cases) {
    std::string q = c.before;
    remove_last_char(q);
    EXPECT_EQ(q, c.after) << c.before;
  }
}

TEST(Keyboard, RowsAndSpecialKeys) {
  using K = KeyboardKey::Kind;
  struct Case {
    std::size_t row, col;
    KeyboardKey want;
  } cases[] = {
      {0, 0, {K::Letter, 'q'}}, {0, 9, {K::Letter, 'p'}}, {0, 10, {K::Letter, ' '}},
      {1, 8, {K::Letter, 'l'}}, {1, 9, {K::Letter, ' '}}, {2, 6, {K::Letter, 'm'}},
      {3, 0, {K::Space, ' '}}, {3, 1, {K::Delete, ' '}}, {3, 2, {K::Language, ' '}},
      {3, 3, {K::Go, ' '}}, {3, 7, {K::Go, ' '}},
  };
  for (const auto& c : cases) EXPECT_EQ(keyboard_key_at(c.row, c.col), c.want) << c.row << "," << c.col;
  EXPECT_EQ(keyboard_row_len(0), 10u);
  EXPECT_EQ(keyboard_row_len(1), 9u);
  EXPECT_EQ(keyboard_row_len(2), 7u);
  EXPECT_EQ(keyboard_row_len(3), 4u);
}

}  // namespace
}  // namespace quavermix::ui
