// What the Library tab shows: one of three categories of the user's collection, or the detail
// of one playlist, album or artist opened from there or from Home.
#pragma once

#include <cstdint>
#include <string>

#include "ipc/messages.hpp"
#include "ui/app/item_list.hpp"

namespace quavermix::ui {

enum class LibraryCategory : std::uint8_t { Playlists = 0, LikedSongs = 1, Albums = 2 };
enum class DetailKind : std::uint8_t { Playlist = 0, Album = 1, Artist = 2 };

struct Detail {
  std::string id;
  std::string name;
  ItemList list;
  DetailKind kind = DetailKind::Playlist;
  bool opened_from_home = false;
};

// L2 and R2 move through the categories with wrap-around.
constexpr LibraryCategory previous_category(LibraryCategory c) {
  return static_cast<LibraryCategory>((static_cast<unsigned>(c) + 2) % 3);
}
constexpr LibraryCategory next_category(LibraryCategory c) {
  return static_cast<LibraryCategory>((static_cast<unsigned>(c) + 1) % 3);
}

// The first page (50 entries) of the category.
ipc::BrowseKind library_request(LibraryCategory category);
// The tracks of a playlist or an album (50), or an artist's albums (30).
ipc::BrowseKind detail_request(const Detail& detail);

}  // namespace quavermix::ui
