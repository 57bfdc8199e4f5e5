// The Library tab's part of the App: the keys of the category list and of an open detail.
#include "ui/app/app.hpp"

namespace quavermix::ui {

void App::handle_library(const Keys& keys) {
  if (!keys.pressed(Button::B)) return;
  if (detail) {
    const bool back_home = detail->opened_from_home;
    detail.reset();
    if (back_home) tab = Tab::Home;
  } else {
    tab = Tab::NowPlaying;
  }
}

}  // namespace quavermix::ui
