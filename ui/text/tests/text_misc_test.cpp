// The text table and the time format.
#include <gtest/gtest.h>

#include <set>

#include "ipc/utf8.hpp"
#include "ui/text/format_mmss.hpp"
#include "ui/text/ui_text.hpp"

namespace quavermix::ui {
namespace {

// Milliseconds are cut to whole seconds: 999 gives 0:00, and 187000 is 187 s, which is 3:07.
// Minutes never roll into hours, so 3600000 gives 60:00. UINT32_MAX is 4294967 s, which is 71582
// min 47 s.
TEST(FormatMmss, Table) {
  struct Case {
    std::uint32_t ms;
    const char* want;
  } cases[] = {
      {0, "0:00"},          {999, "0:00"},      {59999, "0:59"},   {60000, "1:00"},
      {187000, "3:07"},     {3600000, "60:00"}, {4500000, "75:00"}, {UINT32_MAX, "71582:47"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_mmss(c.ms), c.want) << c.ms;
}

// Same layout from seconds: UINT32_MAX is 71582788 min 15 s, so the minutes field grows without
// wrapping.
TEST(FormatMinutesSeconds, Table) {
  struct Case {
    std::uint32_t secs;
    const char* want;
  } cases[] = {{0, "0:00"}, {9, "0:09"}, {61, "1:01"}, {5400, "90:00"}, {UINT32_MAX, "71582788:15"}};
  for (const auto& c : cases) EXPECT_EQ(format_minutes_seconds(c.secs), c.want) << c.secs;
}

// The expected texts are escaped bytes, so the test does not depend on how the source file is
// encoded. "\xc4\x90\x61ng" spells 'a' as \x61 because "\x90a" would be read as one hex escape.
TEST(UiText, SampleTextsByteForByte) {
  struct Case {
    TextId id;
    const char* vi;
    const char* en;
  } cases[] = {
      {TextId::TabHome, "Trang ch\xe1\xbb\xa7", "Home"},
      {TextId::StartingPlayer, "\xc4\x90\x61ng kh\xe1\xbb\x9fi \xc4\x91\xe1\xbb\x99ng tr\xc3\xacnh ph\xc3\xa1t\xe2\x80\xa6",
       "Starting the player\xe2\x80\xa6"},
      {TextId::ConnectStepPickDevice, "Ch\xe1\xbb\x8dn thi\xe1\xba\xbft b\xe1\xbb\x8b n\xc3\xa0y", "Pick this device"},
      {TextId::HintDeleteChar, "Xo\xc3\xa1 1 k\xc3\xbd t\xe1\xbb\xb1", "Delete a character"},
      {TextId::KeyDelete, "XO\xc3\x81", "DEL"},
      {TextId::QualityNormal, "B\xc3\xacnh th\xc6\xb0\xe1\xbb\x9dng", "Normal"},
      {TextId::NoteMadeForToday,
       "L\xe1\xba\xa5y c\xe1\xba\xa3m h\xe1\xbb\xa9ng t\xe1\xbb\xab ho\xe1\xba\xa1t \xc4\x91\xe1\xbb\x99ng g\xe1\xba\xa7n "
       "\xc4\x91\xc3\xa2y c\xe1\xbb\xa7\x61 b\xe1\xba\xa1n \xc2\xb7 ph\xc3\xa1t radio c\xe1\xbb\xa7\x61 b\xc3\xa0i",
       "Inspired by your recent activity \xc2\xb7 plays the song's radio"},
      {TextId::BadgeBestOf, "TUY\xe1\xbb\x82N T\xe1\xba\xacP", "BEST OF"},
      {TextId::HintRefresh, "L\xc3\xa0m m\xe1\xbb\x9bi", "Refresh"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui_text(Lang::Vi, c.id), c.vi) << int(c.id);
    EXPECT_EQ(ui_text(Lang::En, c.id), c.en) << int(c.id);
  }
}

TEST(UiText, EveryTextIsThereAndTheSharedOnesAgree) {
  for (int i = 0; i < kTextCount; ++i)
    for (Lang lang : {Lang::Vi, Lang::En}) {
      // Each id from 0 to kTextCount - 1 must have a nonempty, valid UTF-8 text in both languages.
      // Three dots are rejected; texts use the single ellipsis character, bytes E2 80 A6.
      auto t = ui_text(lang, static_cast<TextId>(i));
      EXPECT_FALSE(t.empty()) << i;
      EXPECT_TRUE(ipc::is_valid_utf8(t)) << i;
      EXPECT_EQ(t.find("..."), std::string_view::npos) << i;
    }
  // These ids share one text in both languages.
  for (TextId id : {TextId::Podcast, TextId::MenuTitle, TextId::HintMenu})
    EXPECT_EQ(ui_text(Lang::Vi, id), ui_text(Lang::En, id));
  std::set<int> ellipsis;
  for (int i = 0; i < kTextCount; ++i) {
    auto t = ui_text(Lang::En, static_cast<TextId>(i));
    // The size check comes first because substr with a start past the end throws
    // std::out_of_range.
    if (t.size() >= 3 && t.substr(t.size() - 3) == "\xe2\x80\xa6") {
      ellipsis.insert(i);
      auto vi = ui_text(Lang::Vi, static_cast<TextId>(i));
      EXPECT_EQ(vi.substr(vi.size() - 3), "\xe2\x80\xa6") << i;
    }
  }
  // The ids are 5 StartingPlayer, 12 WaitingForPhone, 13 ConnectingSpotify, 44 Loading and 58
  // SearchPrompt, so reordering TextId breaks this line.
  EXPECT_EQ(ellipsis, (std::set<int>{5, 12, 13, 44, 58}));
  // ui_text returns an empty view when the language is above 1 or the id is at or past kTextCount.
  EXPECT_EQ(ui_text(Lang::En, static_cast<TextId>(100)), "");
  EXPECT_EQ(ui_text(static_cast<Lang>(7), TextId::TabHome), "");
}

}  // namespace
}  // namespace quavermix::ui
