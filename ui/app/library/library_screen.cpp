/*
 * Runs the Library tab's state. request_missing sends one browse for the list on screen. Its
 * result comes back through apply_result, keyed by the pending slot, and take_page either fills
 * that list or drops the page when the user has moved on. Keys go to the open detail if there is
 * one, otherwise to the category list. The loading flag is set only when send_browse returns true,
 * and a page or a disconnect clears it.
 */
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
    // The items are replaced wholesale while the cursor and scroll are kept, so the cursor may now
    // lie past the end; list_cursor_wrap allows for that.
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
    // Both flags false means the list was never asked for and no answer is awaited. If send_browse
    // returns false, loading stays false and a later call tries again.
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
  if (detail) {
    handle_detail_keys(app, keys);
  } else {
    handle_list_keys(app, keys);
  }
}

void LibraryScreen::switch_category(LibraryCategory to) {
  category = to;
  // The reset clears loaded, so request_missing asks for the new category. A page still coming for
  // the old category fails apply_result's category check and is dropped.
  list = ItemList{};
}

void LibraryScreen::handle_list_keys(App& app, const Keys& keys) {
  if (app.key_repeat(keys, Button::Up)) list_cursor_wrap(list, -1);
  if (app.key_repeat(keys, Button::Down)) list_cursor_wrap(list, 1);
  if (keys.pressed(Button::L2)) switch_category(previous_category(category));
  if (keys.pressed(Button::R2)) switch_category(next_category(category));
  if (keys.pressed(Button::A)) {
    // Liked Songs play straight from the list; the other categories open a detail of the item
    // under the cursor.
    if (category == LibraryCategory::LikedSongs) {
      app.play_list_from(list);
    } else if (list.cursor_on_item()) {
      const auto& item = list.items[list.cursor];
      const auto kind = category == LibraryCategory::Albums ? DetailKind::Album : DetailKind::Playlist;
      // The detail starts with an empty list, so the next request_missing asks for its entries.
      // opened_from_home is false, so B returns to this list rather than to Home.
      detail = Detail{item.id, item.name, {}, kind, false};
    }
  }
  // A above may have opened a detail; X and B still belong to the list of this frame.
  if (keys.pressed(Button::X) && category == LibraryCategory::LikedSongs && list.cursor_on_item()) {
    app.send_browse({PendingBrowse::Like{false}}, {ipc::BrowseKind::Unlike{list.items[list.cursor].id}});
  }
  if (keys.pressed(Button::B)) app.tab = Tab::NowPlaying;
}

void LibraryScreen::handle_detail_keys(App& app, const Keys& keys) {
  auto& shown_list = detail->list;
  if (app.key_repeat(keys, Button::Up)) list_cursor_wrap(shown_list, -1);
  if (app.key_repeat(keys, Button::Down)) list_cursor_wrap(shown_list, 1);
  // An artist's detail lists albums, so A plays the chosen album by its uri instead of playing the
  // list, and X does nothing.
  const bool artist = detail->kind == DetailKind::Artist;
  if (keys.pressed(Button::A)) {
    if (!artist) {
      app.play_list_from(shown_list);
    } else if (shown_list.cursor_on_item()) {
      app.send_command(ipc::Command{ipc::Command::PlayUri{shown_list.items[shown_list.cursor].uri}});
      app.tab = Tab::NowPlaying;
    }
  }
  // A failed write above drops the connection but never the detail.
  if (keys.pressed(Button::X) && !artist && shown_list.cursor_on_item()) {
    app.send_browse({PendingBrowse::Like{true}}, {ipc::BrowseKind::Like{shown_list.items[shown_list.cursor].id}});
  }
  if (keys.pressed(Button::B)) {
    // This is read before reset, because reset destroys the detail.
    const bool back_home = detail->opened_from_home;
    detail.reset();
    if (back_home) app.tab = Tab::Home;
  }
}

void LibraryScreen::apply_result(App& app, const PendingBrowse::LibraryList& slot, ipc::BrowseResult::Value result) {
  // For a slot of another category a null target is passed, so the page is dropped but an error
  // still shows.
  take_page(app, slot.category == category ? &list : nullptr, result);
}

void LibraryScreen::apply_result(App& app, const PendingBrowse::Detail& slot, ipc::BrowseResult::Value result) {
  // is_open requires the same id and the same kind as the detail now open.
  take_page(app, is_open(slot) ? &detail->list : nullptr, result);
}

void LibraryScreen::on_disconnect(const PendingBrowse::LibraryList& slot) {
  // Only the current category's flag matters; a category left since then had its list reset
  // already.
  if (slot.category == category) list.loading = false;
}

void LibraryScreen::on_disconnect(const PendingBrowse::Detail& slot) {
  if (is_open(slot)) detail->list.loading = false;
}

}  // namespace quavermix::ui
