// The Home tab's content in its simplest form: the loading or empty text until the feed's tiles
// are drawn.
#pragma once

#include "ui/app/home/home_screen.hpp"
#include "ui/app/painter.hpp"

namespace quavermix::ui {

void draw_home_content(Painter& p, const HomeScreen& home);

}  // namespace quavermix::ui
