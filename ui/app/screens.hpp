// What the App draws itself, outside the five tabs (each tab's content is drawn from its own
// folder): the start-up and connect contents between the header and the footer, and the menu
// over any screen (the footer's hints included).
#pragma once

#include <optional>

#include "ipc/messages.hpp"
#include "ui/app/menu.hpp"
#include "ui/app/painter.hpp"

namespace quavermix::ui {

void draw_startup_content(Painter& p);
void draw_connect_content(Painter& p, const std::optional<ipc::State>& state);
void draw_menu_overlay(Painter& p, const Menu& menu);

}  // namespace quavermix::ui
