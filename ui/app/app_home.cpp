// The Home tab's part of the App: the feed request and the keys.
#include "ui/app/app.hpp"

namespace quavermix::ui {

void App::request_home(bool refresh) {
  if (home_loading || (!refresh && feed)) return;
  if (send_browse({PendingBrowse::Home{}}, {ipc::BrowseKind::Home{refresh}})) home_loading = true;
}

void App::handle_home(const Keys& keys) {
  if (keys.pressed(Button::B)) tab = Tab::NowPlaying;
}

}  // namespace quavermix::ui
