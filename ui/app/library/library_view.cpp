#include "ui/app/library/library_view.hpp"

#include "ui/app/list_view.hpp"

namespace quavermix::ui {

void draw_library_content(Painter& p, const LibraryScreen& library) {
  draw_list_view(p, 120, library.shown(), TextId::NothingHere);
}

}  // namespace quavermix::ui
