// The wire names of the plain enumerations, indexed by the enumerator's value. The writer and
// the reader both use these tables, so a name can never differ between the two directions.
#pragma once

#include <array>
#include <string_view>

#include "ipc/messages.hpp"

namespace quavermix::ipc {

inline constexpr std::array<std::string_view, 3> kPhaseNames{"waiting_for_login", "connecting", "ready"};
inline constexpr std::array<std::string_view, 3> kRepeatModeNames{"off", "context", "track"};
inline constexpr std::array<std::string_view, 3> kQualityNames{"normal", "high", "very_high"};
inline constexpr std::array<std::string_view, 11> kHomeSectionKindNames{
    "recent",         "made_for_today", "artist_radio", "new_from_artists", "best_of",         "albums_for_you",
    "top_tracks",     "top_artists",    "playlists",    "albums",           "followed_artists"};

// The name of `v`; a value outside the table (only a cast can make one) gives `fallback`.
template <class E, std::size_t N>
constexpr std::string_view enum_name(E v, const std::array<std::string_view, N>& names, E fallback) {
  auto i = static_cast<std::size_t>(v);
  return names[i < N ? i : static_cast<std::size_t>(fallback)];
}

}  // namespace quavermix::ipc
