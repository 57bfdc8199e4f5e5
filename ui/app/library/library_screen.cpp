#include "ui/app/library/library_screen.hpp"

#include "ui/app/app.hpp"

namespace quavermix::ui {
namespace {

// A page replaces the items of the list that asked, while that list is still open (`target`
// null: the user has left it); an error shows its message either way.
void take_page(App& app, ItemList* target, ipc::BrowseResult::Value& result) {
  using R = ipc::BrowseResult;
  if (auto* page = std::get_if<R::Page>(&result)) {
    if (!target) return;
    target->items = std::move(page->items);
    target->total = page->total;
    target->loading = false;
    target->loaded = true;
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
  take_page(app, slot.category == category ? &list : nullptr, result);
}

void LibraryScreen::apply_result(App& app, const PendingBrowse::Detail& slot, ipc::BrowseResult::Value result) {
  take_page(app, is_open(slot) ? &detail->list : nullptr, result);
}

void LibraryScreen::on_disconnect(const PendingBrowse::LibraryList& slot) {
  if (slot.category == category) list.loading = false;
}

void LibraryScreen::on_disconnect(const PendingBrowse::Detail& slot) {
  if (is_open(slot)) detail->list.loading = false;
}

}  // namespace quavermix::ui
