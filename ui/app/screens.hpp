// The content of each screen, drawn between the header and the footer from the App.
#pragma once

#include <cstdint>

#include "ui/app/painter.hpp"

namespace quavermix::ui {

class App;

void draw_startup_content(Painter& p, const App& app);
void draw_connect_content(Painter& p, const App& app);
void draw_home_content(Painter& p, App& app);
void draw_library_content(Painter& p, App& app);
void draw_search_content(Painter& p, App& app);
void draw_now_playing_content(Painter& p, const App& app, std::uint64_t now_ms);
void draw_settings_content(Painter& p, const App& app);

// Drawn over any screen (the footer's hints included).
void draw_queue_overlay(Painter& p, const App& app);
void draw_menu_overlay(Painter& p, const App& app);

}  // namespace quavermix::ui
