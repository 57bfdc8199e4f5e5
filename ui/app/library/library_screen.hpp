// The Library tab: the category shown and its list, or the open detail of a playlist, album or
// artist. Each list is asked for once, when the tab shows it and the request slot is free.
// Up and Down move with wrap-around, L2 and R2 switch the category, A plays or opens, X likes a
// track of a detail or unlikes a liked song, B closes the detail or leaves for Now playing.
#pragma once

#include <cstddef>
#include <optional>

#include "ipc/messages.hpp"
#include "ui/app/item_list.hpp"
#include "ui/app/keys.hpp"
#include "ui/app/library/library_model.hpp"
#include "ui/app/pending_browse.hpp"

namespace quavermix::ui {

class App;

struct LibraryScreen {
  static constexpr std::size_t kRows = 7;

  LibraryCategory category = LibraryCategory::Playlists;
  ItemList list;
  std::optional<Detail> detail;

  // The list on screen: the detail's when one is open.
  const ItemList& shown() const { return detail ? detail->list : list; }
  ItemList& shown() { return detail ? detail->list : list; }

  // Asks for the list shown when it has not been asked for yet.
  void request_missing(App& app);
  void handle_keys(App& app, const Keys& keys);
  // A page for a category or detail the user has left is dropped, not put into the list shown.
  void apply_result(App& app, const PendingBrowse::LibraryList& slot, ipc::BrowseResult::Value result);
  void apply_result(App& app, const PendingBrowse::Detail& slot, ipc::BrowseResult::Value result);
  void on_disconnect(const PendingBrowse::LibraryList& slot);
  void on_disconnect(const PendingBrowse::Detail& slot);
  // The scroll of the list shown follows its cursor.
  void follow_cursor() { select_window(shown(), kRows); }

 private:
  void handle_list_keys(App& app, const Keys& keys);
  void handle_detail_keys(App& app, const Keys& keys);
  // The new category's list is empty, so the next automatic step asks for it.
  void switch_category(LibraryCategory to);
  bool is_open(const PendingBrowse::Detail& slot) const {
    return detail && detail->id == slot.id && detail->kind == slot.kind;
  }
};

}  // namespace quavermix::ui
