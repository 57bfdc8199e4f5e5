/*
 * Moves a list's cursor with wrap-around, and keeps its scroll so the cursor stays inside a given
 * number of visible rows.
 */
#include "ui/app/item_list.hpp"

namespace quavermix::ui {

std::size_t wrap_index(std::size_t index, long step, std::size_t n) {
  if (n == 0) return 0;
  const long long m = static_cast<long long>(n);
  // Both terms are reduced modulo n first, and % keeps the sign of its left side. Index 0, step
  // -1, n 5 gives -1 here, which the next line raises to 4.
  long long v = (static_cast<long long>(index % n) + step % m) % m;
  if (v < 0) v += m;
  return static_cast<std::size_t>(v);
}

void select_window(ItemList& list, std::size_t rows) {
  if (list.cursor < list.scroll) {
    list.scroll = list.cursor;
  } else if (rows > 0 && list.cursor >= list.scroll + rows) {
    // With rows 7, scroll 0 and cursor 9, the scroll becomes 3, which puts the cursor on the last
    // visible row.
    list.scroll = list.cursor - (rows - 1);
  }
}

void list_cursor_wrap(ItemList& list, int step) {
  if (list.items.empty()) return;
  list.cursor = wrap_index(list.cursor, step, list.items.size());
}

}  // namespace quavermix::ui
