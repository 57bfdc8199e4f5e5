// Draws one whole frame from the App: background, header or tab bar, the screen's content, the
// mini player, the footer, then the queue and menu overlays and the toast. Drawing only reads
// the App.
#pragma once

#include "ui/app/app.hpp"
#include "ui/app/theme.hpp"
#include "ui/fb/surface.hpp"
#include "ui/text/font_set.hpp"

namespace quavermix::ui {

class AppView {
 public:
  AppView(FontSet& fonts, Theme theme) : fonts_(fonts), theme_(theme) {}
  void render(const App& app, Surface& surface);
  const Theme& theme() const { return theme_; }

 private:
  FontSet& fonts_;
  Theme theme_;
};

}  // namespace quavermix::ui
