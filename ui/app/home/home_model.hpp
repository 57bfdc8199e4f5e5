// What the Home tab makes of the feed: the title and note of each row kind, the kind of item a
// uri names, the greeting, and which tiles of a row are in view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/messages.hpp"
#include "ui/text/ui_text.hpp"

namespace quavermix::ui {

enum class UriKind : std::uint8_t { Track, Album, Playlist, Artist, Other };

// A station ("spotify:station:…") reads as the item after the station prefix.
UriKind uri_kind(std::string_view uri);
bool is_station(std::string_view uri);

TextId section_title(ipc::HomeSectionKind kind);
// The small text above the title, for the four kinds that have one.
std::optional<TextId> section_note(ipc::HomeSectionKind kind);

// "Good morning" and so on by the local hour, with one word of the user's name: the last in
// Vietnamese, the first in English.
std::string home_greeting(Lang lang, const std::tm& local, const std::optional<std::string>& user_name);

// At most this many tiles of a row are in view.
inline constexpr std::size_t kTilesInView = 8;
// The first tile in view of a row of `count` items whose selected column is `column`.
std::size_t first_tile_in_view(std::size_t count, std::size_t column);

}  // namespace quavermix::ui
