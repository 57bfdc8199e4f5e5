// The Library tab's content: the three category chips above the list of the category, or the
// open detail's name above its list.
#pragma once

#include "ui/app/library/library_screen.hpp"
#include "ui/app/painter.hpp"

namespace quavermix::ui {

void draw_library_content(Painter& p, const LibraryScreen& library);

}  // namespace quavermix::ui
