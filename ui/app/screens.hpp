// What the App draws itself, outside the five tabs (each tab's content is drawn from its own
// folder): the start-up and connect contents between the header and the footer, and the menu
// over any screen (the footer's hints included).
#pragma once

#include <cstdint>

#include "ipc/messages.hpp"
#include "ui/app/menu.hpp"
#include "ui/app/painter.hpp"

namespace quavermix::ui {

// `elapsed_ms` is the time since the App was built: it drives the dots and the turning dot.
void draw_startup_content(Painter& p, std::int64_t elapsed_ms);
void draw_connect_content(Painter& p, const ipc::State& state, std::int64_t elapsed_ms);
void draw_menu_overlay(Painter& p, const Menu& menu);

}  // namespace quavermix::ui
