/*
 * Stateless helpers for the Home tab. They split a name into words for the greeting, classify a
 * uri by the field after its first colon, map section kinds to text ids, and pick the first
 * visible tile so that the selected column stays on screen.
 */
#include "ui/app/home/home_model.hpp"

#include <algorithm>
#include <vector>

#include "ipc/utf8.hpp"

namespace quavermix::ui {
namespace {

// The words of `text`, split at runs of Unicode white space.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  // start holds the byte offset of the word being read, or npos between words.
  std::size_t start = std::string_view::npos;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t here = at;
    // next_char moves at past one whole character, so here keeps that character's start and a word
    // ends where the first space begins; e.g. "  Ann  Lee" gives "Ann" and "Lee".
    const bool space = ipc::is_unicode_space(ipc::next_char(text, at));
    if (space && start != std::string_view::npos) {
      words.push_back(text.substr(start, here - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = here;
    }
  }
  // A word running to the end of the text has no space after it to close it.
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

}  // namespace

bool is_station(std::string_view uri) { return uri.starts_with("spotify:station"); }

UriKind uri_kind(std::string_view uri) {
  std::string read;
  if (is_station(uri)) {
    // The text after the station prefix is put behind the bare scheme, so a station of an album
    // classifies as an album; read must outlive uri, which now views it.
    read = "spotify" + std::string(uri.substr(std::string_view("spotify:station").size()));
    uri = read;
  }
  const auto first = uri.find(':');
  if (first == std::string_view::npos) return UriKind::Other;
  const auto second = uri.find(':', first + 1);
  // kind is the text between the first and second colon, or up to the end when there is no second
  // colon; e.g. "x:track:1" gives "track".
  const auto kind = uri.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
  if (kind == "track") return UriKind::Track;
  if (kind == "album") return UriKind::Album;
  if (kind == "playlist") return UriKind::Playlist;
  if (kind == "artist") return UriKind::Artist;
  return UriKind::Other;
}

TextId section_title(ipc::HomeSectionKind kind) {
  using K = ipc::HomeSectionKind;
  switch (kind) {
    case K::Recent: return TextId::SectionRecent;
    case K::MadeForToday: return TextId::SectionMadeForToday;
    case K::ArtistRadio: return TextId::SectionArtistRadio;
    case K::NewFromArtists: return TextId::SectionNewFromArtists;
    case K::BestOf: return TextId::SectionBestOf;
    case K::AlbumsForYou: return TextId::SectionAlbumsForYou;
    case K::TopTracks: return TextId::SectionTopTracks;
    case K::TopArtists: return TextId::SectionTopArtists;
    case K::Playlists: return TextId::SectionPlaylists;
    case K::Albums: return TextId::SectionAlbums;
    // FollowedArtists breaks out, so the return after the switch covers it and also any value
    // outside the listed enumerators.
    case K::FollowedArtists: break;
  }
  return TextId::SectionFollowedArtists;
}

std::optional<TextId> section_note(ipc::HomeSectionKind kind) {
  using K = ipc::HomeSectionKind;
  switch (kind) {
    case K::MadeForToday: return TextId::NoteMadeForToday;
    case K::ArtistRadio: return TextId::NoteArtistRadio;
    case K::BestOf: return TextId::NoteBestOf;
    case K::AlbumsForYou: return TextId::NoteAlbumsForYou;
    default: return std::nullopt;
  }
}

std::string home_greeting(Lang lang, const std::tm& local, const std::optional<std::string>& user_name) {
  const int h = local.tm_hour;
  // Hours 4 to 10 are morning, 11 to 17 afternoon, and 18 through 3 evening; e.g. tm_hour 3 gives
  // the evening text.
  const TextId id = h >= 4 && h <= 10    ? TextId::GreetingMorning
                    : h >= 11 && h <= 17 ? TextId::GreetingAfternoon
                                         : TextId::GreetingEvening;
  std::string greeting(ui_text(lang, id));
  if (!user_name) return greeting;
  const auto words = words_of(*user_name);
  // A name that is all white space leaves the greeting bare, just like having no name.
  if (words.empty()) return greeting;
  const std::string_view word = lang == Lang::Vi ? words.back() : words.front();
  return greeting + ", " + std::string(word);
}

std::size_t first_tile_in_view(std::size_t count, std::size_t column) {
  // A row shorter than the view always starts at its first tile.
  if (count < kTilesInView) return 0;
  // Past column 5 the selection stays the sixth tile in view, clamped so the view ends at the
  // row's last tiles; e.g. count 20 and column 9 give min(4, 13) = 4, while column 19 gives
  // min(14, 13) = 13.
  return std::min(column > 5 ? column - 5 : 0, count - (kTilesInView - 1));
}

}  // namespace quavermix::ui
