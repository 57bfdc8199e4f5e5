#include "ui/app/home/home_screen.hpp"

#include <algorithm>

#include "ui/app/app.hpp"

namespace quavermix::ui {

void HomeScreen::request(App& app, bool refresh) {
  if (loading || (!refresh && feed)) return;
  if (app.send_browse({PendingBrowse::Home{}}, {ipc::BrowseKind::Home{refresh}})) loading = true;
}

void HomeScreen::handle_keys(App& app, const Keys& keys) {
  if (keys.pressed(Button::B)) app.tab = Tab::NowPlaying;
}

void HomeScreen::apply_result(App& app, const PendingBrowse::Home&, ipc::BrowseResult::Value result) {
  using R = ipc::BrowseResult;
  if (auto* home = std::get_if<R::Home>(&result)) {
    feed = std::move(*home);
    columns.assign(feed->sections.size(), 0);
    row = feed->sections.empty() ? 0 : std::min(row, feed->sections.size() - 1);
    loading = false;
  } else if (auto* error = std::get_if<R::Error>(&result)) {
    loading = false;
    app.show_toast(std::move(error->message));
  }
}

void HomeScreen::on_disconnect(const PendingBrowse::Home&) { loading = false; }

}  // namespace quavermix::ui
