// The Search tab's content: the query box, the on-screen keyboard, and the results or the
// recent searches.
#pragma once

#include "ui/app/painter.hpp"
#include "ui/app/search/search_screen.hpp"

namespace quavermix::ui {

void draw_search_content(Painter& p, const SearchScreen& search);

}  // namespace quavermix::ui
