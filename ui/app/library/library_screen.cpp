#include "ui/app/library/library_screen.hpp"

#include "ui/app/app.hpp"

namespace quavermix::ui {
namespace {

// A page replaces the items; an error only shows its message.
void take_page(App& app, ItemList& target, ipc::BrowseResult::Value& result) {
  using R = ipc::BrowseResult;
  if (auto* page = std::get_if<R::Page>(&result)) {
    target.items = std::move(page->items);
    target.total = page->total;
    target.loading = false;
    target.loaded = true;
  } else if (auto* error = std::get_if<R::Error>(&result)) {
    app.show_toast(std::move(error->message));
  }
}

}  // namespace

void LibraryScreen::request_missing(App& app) {
  if (detail) {
    if (!detail->list.loading && !detail->list.loaded &&
        app.send_browse({PendingBrowse::Detail{detail->id, detail->kind}}, detail_request(*detail))) {
      detail->list.loading = true;
    }
  } else if (!list.loading && !list.loaded &&
             app.send_browse({PendingBrowse::LibraryList{category}}, library_request(category))) {
    list.loading = true;
  }
}

void LibraryScreen::handle_keys(App& app, const Keys& keys) {
  if (!keys.pressed(Button::B)) return;
  if (detail) {
    const bool back_home = detail->opened_from_home;
    detail.reset();
    if (back_home) app.tab = Tab::Home;
  } else {
    app.tab = Tab::NowPlaying;
  }
}

void LibraryScreen::apply_result(App& app, const PendingBrowse::LibraryList& slot, ipc::BrowseResult::Value result) {
  if (slot.category == category) take_page(app, list, result);
}

void LibraryScreen::apply_result(App& app, const PendingBrowse::Detail& slot, ipc::BrowseResult::Value result) {
  if (is_open(slot)) take_page(app, detail->list, result);
}

void LibraryScreen::on_disconnect(const PendingBrowse::LibraryList& slot) {
  if (slot.category == category) list.loading = false;
}

void LibraryScreen::on_disconnect(const PendingBrowse::Detail& slot) {
  if (is_open(slot)) detail->list.loading = false;
}

}  // namespace quavermix::ui
