// The list rows shared by the Library lists, the Library detail and the search results: one
// 64-pixel row per item with an icon box, the name and the subtitle, or the loading or empty
// text when there are no items.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/app/item_list.hpp"
#include "ui/app/painter.hpp"

namespace quavermix::ui {

// Rows from `top` down to the mini player (y = 608).
std::size_t list_view_rows(std::int32_t top);

void draw_list_view(Painter& p, std::int32_t top, const ItemList& list, TextId empty_text);

}  // namespace quavermix::ui
