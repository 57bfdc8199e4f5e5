/*
 * Turns a Library category or an open detail into the browse request for its first page. Playlists
 * are the fallback of both switches, so any value outside the listed cases asks for playlists.
 */
#include "ui/app/library/library_model.hpp"

namespace quavermix::ui {

ipc::BrowseKind library_request(LibraryCategory category) {
  using K = ipc::BrowseKind;
  switch (category) {
    case LibraryCategory::LikedSongs: return {K::SavedTracks{0, 50}};
    case LibraryCategory::Albums: return {K::SavedAlbums{0, 50}};
    case LibraryCategory::Playlists: break;
  }
  return {K::Playlists{0, 50}};
}

ipc::BrowseKind detail_request(const Detail& detail) {
  using K = ipc::BrowseKind;
  switch (detail.kind) {
    case DetailKind::Album: return {K::AlbumTracks{detail.id, 0, 50}};
    // Artist albums take no offset, only a limit of 30.
    case DetailKind::Artist: return {K::ArtistAlbums{detail.id, 30}};
    case DetailKind::Playlist: break;
  }
  return {K::PlaylistTracks{detail.id, 0, 50}};
}

}  // namespace quavermix::ui
