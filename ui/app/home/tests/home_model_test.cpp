// The Home model's pure parts: uri kinds, the greeting, the tiles in view, titles and notes.
#include <gtest/gtest.h>

#include "ui/app/home/home_model.hpp"

namespace quavermix::ui {
namespace {

// Each case checks uri_kind against the kind named by the field after the first ':', and a
// "station:" uri reads as the kind of the item after it; "spotify:show" shows that kinds outside
// the four read as Other.
TEST(UriKind, ByTheSecondFieldStationsReadAsTheirItem) {
  struct Case {
    const char* uri;
    UriKind kind;
  } cases[] = {
      {"spotify:track:1", UriKind::Track},
      {"spotify:album:1", UriKind::Album},
      {"spotify:playlist:37i9", UriKind::Playlist},
      {"spotify:artist:1", UriKind::Artist},
      {"spotify:show:1", UriKind::Other},
      {"spotify:station:track:1", UriKind::Track},
      {"spotify:station:artist:1", UriKind::Artist},
      {"spotify:station:playlist:1", UriKind::Playlist},
      {"spotify:album", UriKind::Album},  // no second ':'
      {"spotify:", UriKind::Other},
      {"album", UriKind::Other},          // no ':' at all
      {"", UriKind::Other},
      {"spotify:stationery:album:1", UriKind::Album},  // the prefix alone is replaced: "spotifyery:album:1"
  };
  // Each failing case streams its uri into the message, so the report names it.
  for (const auto& c : cases) EXPECT_EQ(uri_kind(c.uri), c.kind) << c.uri;
  // is_station is checked on one station uri and on the same item without the station prefix.
  EXPECT_TRUE(is_station("spotify:station:artist:1"));
  EXPECT_FALSE(is_station("spotify:artist:1"));
}

// Builds a std::tm with only the hour and minute set and every other field zero, which is all a
// greeting case needs.
std::tm at(int hour, int minute) {
  std::tm t{};
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

// The cases pin the boundaries: evening runs to 3:59, morning from 4:00 to 10:59, afternoon from
// 11:00 to 17:59, and evening again from 18:00. Names are trimmed of white space, including
// no-break, em and ideographic spaces; the Vietnamese greeting takes the last word and the English
// one takes the first. A blank or empty name leaves the greeting without a name.
TEST(HomeGreeting, ByLocalHourWithOneWordOfTheName) {
  struct Case {
    int hour, minute;
    Lang lang;
    std::optional<std::string> name;
    const char* greeting;
  } cases[] = {
      {3, 59, Lang::En, std::nullopt, "Good evening"},
      {4, 0, Lang::En, std::nullopt, "Good morning"},
      {10, 59, Lang::En, std::nullopt, "Good morning"},
      {11, 0, Lang::En, std::nullopt, "Good afternoon"},
      {17, 59, Lang::En, std::nullopt, "Good afternoon"},
      {18, 0, Lang::En, std::nullopt, "Good evening"},
      {0, 0, Lang::Vi, std::nullopt, "Chào buổi tối"},
      {10, 59, Lang::Vi, std::nullopt, "Chào buổi sáng"},
      {11, 0, Lang::Vi, std::nullopt, "Chào buổi chiều"},
      // Vietnamese names put the given name last, English ones first.
      {9, 0, Lang::Vi, "Nguyễn An", "Chào buổi sáng, An"},
      {9, 0, Lang::En, "Nguyễn An", "Good morning, Nguyễn"},
      {20, 0, Lang::Vi, "  Trần\u00A0Thị  Bình \t", "Chào buổi tối, Bình"},
      {20, 0, Lang::En, "\u3000Mary Ann Smith", "Good evening, Mary"},
      {12, 0, Lang::En, "Cher", "Good afternoon, Cher"},
      {12, 0, Lang::Vi, " \t\u2003 ", "Chào buổi chiều"},  // only white space
      {12, 0, Lang::En, "", "Good afternoon"},
  };
  // A failing case reports its hour and minute.
  for (const auto& c : cases) {
    EXPECT_EQ(home_greeting(c.lang, at(c.hour, c.minute), c.name), c.greeting) << c.hour << ":" << c.minute;
  }
}

// The cases pin first_tile_in_view. Under eight items it is 0. Otherwise it is the column minus
// five, no lower than 0 and no higher than count minus 7. For example, 20 items at column 19 gives
// 14, which is held to 13.
TEST(TilesInView, EightFromFiveLeftOfTheColumn) {
  struct Case {
    std::size_t count, column, first;
  } cases[] = {
      {6, 5, 0},    // fewer than 8: all of them
      {7, 6, 0},
      {8, 0, 0},
      {8, 7, 1},    // 8 items: the last 7 once the column passes 5
      {20, 10, 5},  // items 5 to 12
      {20, 19, 13}, // items 13 to 19
      {30, 12, 7},  // items 7 to 14
      {30, 3, 0},
      {0, 0, 0},
  };
  // A failing case reports its count and column.
  for (const auto& c : cases) EXPECT_EQ(first_tile_in_view(c.count, c.column), c.first) << c.count << "/" << c.column;
}

// Checks the English titles of four section kinds, and that exactly four kinds have a note.
TEST(SectionText, TitlesAndTheFourNotes) {
  using K = ipc::HomeSectionKind;
  EXPECT_EQ(ui_text(Lang::En, section_title(K::Recent)), "Jump back in");
  EXPECT_EQ(ui_text(Lang::En, section_title(K::ArtistRadio)), "Recommended stations");
  EXPECT_EQ(ui_text(Lang::En, section_title(K::FollowedArtists)), "Artists you follow");
  EXPECT_EQ(ui_text(Lang::En, section_title(K::TopTracks)), "Your top tracks");
  int notes = 0;
  // Walks the kinds by integer value from 0 up to FollowedArtists; each bool from has_value adds 0
  // or 1.
  for (int k = 0; k <= static_cast<int>(K::FollowedArtists); ++k) notes += section_note(static_cast<K>(k)).has_value();
  EXPECT_EQ(notes, 4);
  // Two of the four notes are pinned to their text ids.
  EXPECT_EQ(section_note(K::BestOf), TextId::NoteBestOf);
  EXPECT_EQ(section_note(K::MadeForToday), TextId::NoteMadeForToday);
}

}  // namespace
}  // namespace quavermix::ui
