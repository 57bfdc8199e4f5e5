// Cursor wrap-around of the lists.
#include <gtest/gtest.h>

#include "ui/app/item_list.hpp"

namespace quavermix::ui {
namespace {

TEST(ItemList, CursorWrap) {
  struct Case {
    std::size_t items, cursor;
    int step;
    std::size_t want;
  } cases[] = {
      {5, 0, -1, 4}, {5, 4, 1, 0}, {5, 2, 1, 3}, {5, 2, -1, 1},
      {0, 0, -1, 0}, {0, 3, 1, 3},  // empty: unchanged
      {3, 7, 1, 2}, {3, 7, -1, 0},  // a cursor left past the end of a shorter page
      {1, 0, -1, 0},
  };
  for (const auto& c : cases) {
    ItemList l;
    l.items.resize(c.items);
    l.cursor = c.cursor;
    list_cursor_wrap(l, c.step);
    EXPECT_EQ(l.cursor, c.want) << c.items << " " << c.cursor << " " << c.step;
  }
}

}  // namespace
}  // namespace quavermix::ui
