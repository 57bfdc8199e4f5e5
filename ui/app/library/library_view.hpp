// The Library tab's content in its simplest form: the rows of the list shown, without the
// category chips or the detail header.
#pragma once

#include "ui/app/library/library_screen.hpp"
#include "ui/app/painter.hpp"

namespace quavermix::ui {

void draw_library_content(Painter& p, const LibraryScreen& library);

}  // namespace quavermix::ui
