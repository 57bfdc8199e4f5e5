// A browsable list as the screens keep it: the received items, the selection, the first row
// shown, and whether a request for it is out or answered. Shared by the Library list, the
// Library detail and the search results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ipc/messages.hpp"

namespace quavermix::ui {

struct ItemList {
  std::vector<ipc::BrowseItem> items;
  std::size_t cursor = 0;
  std::size_t scroll = 0;  // the first row shown; follows the cursor (select_window)
  std::uint32_t total = 0;
  bool loading = false;
  bool loaded = false;

  bool cursor_on_item() const { return cursor < items.size(); }
  bool operator==(const ItemList&) const = default;
};

// Moves the cursor by `step` with wrap-around; nothing on an empty list. The cursor may lie past
// the end (a shorter page replaced the items), so the sum is reduced modulo the length.
void list_cursor_wrap(ItemList& list, int step);

// Moves the list's scroll just enough that the cursor lies within `rows` rows from it.
void select_window(ItemList& list, std::size_t rows);

// (index + step) mod n for n > 0, never negative; 0 when n is 0.
std::size_t wrap_index(std::size_t index, long step, std::size_t n);

}  // namespace quavermix::ui
