// The Home tab's content: the greeting, then one row of tiles per section of the feed with its
// title (and note), scrolled so that the selected row stays in view; the loading or empty text
// while there is no feed. Tiles show their cover once it is loaded.
#pragma once

#include <ctime>

#include "ui/app/home/home_screen.hpp"
#include "ui/app/painter.hpp"
#include "ui/cover/cover_cache.hpp"

namespace quavermix::ui {

// `local` is the local time of this frame, for the greeting.
void draw_home_content(Painter& p, const HomeScreen& home, const CoverCache& covers, const std::tm& local);

}  // namespace quavermix::ui
