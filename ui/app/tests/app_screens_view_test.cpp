// The start-up, connect, Home and Library screens drawn from the App with the real fonts,
// checked at fixed pixels of the 1280 × 720 layout and against the expected text drawn alone.
#include <gtest/gtest.h>

#include <string>

#include "ui/app/home/home_view.hpp"
#include "ui/app/tests/view_fixture.hpp"

namespace quavermix::ui {
namespace {

using apptest::browse_item;
using apptest::shared_fonts;
using apptest::View;
using B = Button;
using Kind = ipc::HomeSectionKind;

constexpr std::uint32_t kCoverColour = 0xFF1E5AA0;

Thumbnail cover_thumbnail() { return Thumbnail{150, 150, std::vector<std::uint32_t>(150 * 150, kCoverColour)}; }

ipc::BrowseItem tile(std::string uri, std::string name, bool cover) {
  std::optional<std::string> url;
  if (cover) url = "http://c/" + uri;
  return {"id-" + uri, uri, std::move(name), "Sub " + uri, url};
}

ipc::HomeSection section(Kind kind, std::size_t n, const std::string& prefix, bool covers) {
  ipc::HomeSection s{kind, {}, std::nullopt};
  for (std::size_t i = 0; i < n; ++i) {
    const std::string uri = "spotify:album:" + prefix + std::to_string(i);
    s.items.push_back(tile(uri, "Name " + prefix + std::to_string(i), covers));
  }
  return s;
}

struct ScreensView : View {
  // Every tile with a cover URL gets a loaded cover.
  void load_covers() {
    for (const auto& s : h.app.home.feed->sections) {
      for (const auto& item : s.items) {
        if (!item.cover_url) continue;
        h.app.tile_covers.insert_pending(*item.cover_url);
        h.app.tile_covers.store(*item.cover_url, cover_thumbnail());
      }
    }
  }
  void home_feed(std::vector<ipc::HomeSection> sections, std::optional<std::string> name = std::nullopt) {
    h.app.home.feed = ipc::HomeFeed{std::move(name), std::move(sections)};
    h.app.home.columns.assign(h.app.home.feed->sections.size(), 0);
  }
};

TEST_F(ScreensView, StartupTitleGrowsItsDotsEvery400ms) {
  h.connector.outcomes.clear();
  h.frame();
  struct Case {
    int ms;
    const char* title;
  } cases[] = {{0, "Starting the player"}, {399, "Starting the player"}, {400, "Starting the player."},
               {1200, "Starting the player..."}, {1600, "Starting the player"}};
  for (const auto& c : cases) {
    h.clock.steady = h.app.started_at + std::chrono::milliseconds(c.ms);
    render();
    Surface expected = blank();
    auto p = painter(expected);
    p.fonts.draw_text_centred(expected, c.title, 640, 300, 28, kBold, theme.text);
    p.fonts.draw_text_centred(expected, ui_text(Lang::En, TextId::StartingHint), 640, 350, 15, kRegular,
                              theme.text_secondary);
    EXPECT_TRUE(same(expected, 0, 60, 1280, 670)) << c.ms;
  }
}

TEST_F(ScreensView, ConnectScreenStepsStatusBoxAndPhone) {
  auto s = apptest::ready_state();
  s.phase = ipc::Phase::WaitingForLogin;
  s.message = "Ostinar exited (status 1)";
  h.connect(s);
  h.clock.steady = h.app.started_at;
  render();
  const auto lines = shared_fonts()->wrap_words(ui_text(Lang::En, TextId::ConnectIntro), 560);
  ASSERT_FALSE(lines.empty());
  const int y = 218 + 26 * static_cast<int>(lines.size());
  Surface expected = blank();
  auto p = painter(expected);
  p.fonts.draw_text(expected, "Connect your Spotify account", 80, 130, 36, kBold, theme.text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    p.fonts.draw_text(expected, lines[i], 80, 190 + 26 * static_cast<int>(i), 17, kRegular, theme.text_secondary);
  }
  p.fonts.draw_text(expected, "Pick this device “TrimUI Smart Pro S”", 126, y + 92 + 4, 17, kRegular, theme.text);
  EXPECT_TRUE(same(expected, 60, 120, 900, y - 2));           // title and introduction
  EXPECT_TRUE(same(expected, 120, y + 92, 900, y + 92 + 30));  // the third step
  for (int k = 0; k < 3; ++k) EXPECT_EQ(at(96 - 12, y + 46 * k + 16), theme.accent) << k;
  const int box = y + 138;
  EXPECT_EQ(at(600, box + 20 + 38), theme.panel);
  EXPECT_EQ(at(114 + 12, box + 58), theme.accent);  // the turning dot at angle 0
  EXPECT_EQ(at(114, box + 58 + 12), theme.raised);  // the ring
  // Status text and device line.
  Surface status = blank();
  status.fill_round_rect(80, box + 20, 560, 76, 8, theme.panel);
  auto q = painter(status);
  q.fonts.draw_text(status, "Waiting for your phone…", 144, box + 34, 16, kSemiBold, theme.text);
  q.fonts.draw_text(status, "Device name: TrimUI Smart Pro S", 144, box + 60, 14, kRegular, theme.text_secondary);
  q.fonts.draw_text(status, "Ostinar exited (status 1)", 80, box + 112, 14, kRegular, theme.text_secondary);
  EXPECT_TRUE(same(status, 140, box + 30, 640, box + 92));
  EXPECT_TRUE(same(status, 80, box + 108, 900, box + 135));  // the daemon's message
  // The phone: frame, screen, highlighted device entry with the name in the accent colour.
  EXPECT_EQ(at(941, 350), theme.raised);
  EXPECT_EQ(at(1000, 400), theme.footer);
  EXPECT_EQ(at(957, 242), theme.accent);
  EXPECT_EQ(at(962, 242), theme.footer);
  bool name_ink = false;
  for (int x = 970; x < 1170; ++x) {
    for (int yy = 232; yy < 252; ++yy) name_ink = name_ink || at(x, yy) == theme.accent;
  }
  EXPECT_TRUE(name_ink);

  // A quarter turn later (5 radians a second) the dot is below the centre; connecting changes
  // the status text.
  s.phase = ipc::Phase::Connecting;
  h.deliver(s);
  h.clock.steady = h.app.started_at + std::chrono::milliseconds(314);
  render();
  EXPECT_EQ(at(114, box + 58 + 12), theme.accent);
  EXPECT_EQ(at(114 + 12, box + 58), theme.raised);
  Surface connecting = blank();
  connecting.fill_round_rect(80, box + 20, 560, 76, 8, theme.panel);
  auto r = painter(connecting);
  r.fonts.draw_text(connecting, "Connecting to Spotify…", 144, box + 34, 16, kSemiBold, theme.text);
  EXPECT_TRUE(same(connecting, 140, box + 30, 640, box + 55));
}

TEST_F(ScreensView, HomeGreetingTitlesAndTheSelectedRowScrolling) {
  ready();
  h.clock.local.tm_hour = 9;
  std::vector<ipc::HomeSection> sections;
  for (int n = 0; n < 11; ++n) sections.push_back(section(n == 1 ? Kind::MadeForToday : Kind::Recent, 10, "r", false));
  home_feed(sections, "Ann Lee");
  render();
  Surface expected = blank();
  auto p = painter(expected);
  p.fonts.draw_text(expected, "Good morning, Ann", 24, 68, 28, kBold, theme.text);
  p.fonts.draw_text(expected, "Jump back in", 24, 144, 20, kBold, theme.text);  // row 0, selected
  p.fonts.draw_text(expected, ui_text(Lang::En, TextId::NoteMadeForToday), 24, 280 + 132, 13, kRegular,
                    theme.text_muted);
  p.fonts.draw_text(expected, "Recommended for today", 24, 280 + 150, 20, kBold, theme.text_secondary);
  EXPECT_TRUE(same(expected, 0, 60, 1280, 175));
  EXPECT_TRUE(same(expected, 0, 405, 1280, 458));
  EXPECT_EQ(at(24 + 75, 190 + 20), theme.raised_strong);  // a placeholder tile
  EXPECT_EQ(at(24 - 5, 300), theme.raised);                // the selection frame around tile 0
  EXPECT_EQ(at(194 - 5, 300), theme.background);

  // Row 3 selected: the greeting is gone, row 3's tiles start at y = 398, row 2's at 118.
  h.app.home.row = 3;
  h.app.home.columns[3] = 1;
  render();
  EXPECT_FALSE(ink(24, 56, 600, 70, theme.background));  // row 2's title starts at 72
  EXPECT_EQ(at(24 + 75, 397), theme.background);
  EXPECT_EQ(at(24 + 75, 398), theme.raised_strong);
  EXPECT_EQ(at(194 + 75, 391), theme.raised);  // the frame of column 1
  EXPECT_EQ(at(24 + 75, 118 + 10), theme.raised_strong);
  EXPECT_EQ(at(24 + 75, 117), theme.background);
}

TEST_F(ScreensView, HomeTileStylesWithAndWithoutCovers) {
  ready();
  ipc::HomeSection covers{Kind::Recent,
                          {tile("spotify:album:a", "Album", true), tile("spotify:artist:b", "Artist", true),
                           tile("spotify:station:artist:c", "Station", true), tile("spotify:album:d", "None", false)},
                          std::nullopt};
  ipc::HomeSection radio{Kind::ArtistRadio,
                         {tile("spotify:station:track:r", "Chill Vibes Radio For Today", true),
                          tile("spotify:station:track:s", "Jazz", false)},
                         std::nullopt};
  ipc::HomeSection best{Kind::BestOf, {tile("spotify:playlist:x", "X", true), tile("spotify:playlist:y", "Y", false)},
                        std::nullopt};
  home_feed({covers, radio, best});
  load_covers();
  render();
  // Row 0: a square-ish cover, a round artist, an artist station with radius 8, a placeholder.
  EXPECT_EQ(at(24 + 75, 190 + 75), kCoverColour);
  EXPECT_EQ(at(24 + 3, 190 + 3), kCoverColour);
  EXPECT_NE(at(24, 190), kCoverColour);               // the rounded corner
  EXPECT_EQ(at(194 + 75, 191), kCoverColour);         // the top of the circle
  EXPECT_EQ(at(194 + 12, 190 + 12), theme.background);  // outside the circle
  EXPECT_EQ(at(364 + 10, 200), kCoverColour);
  EXPECT_EQ(at(534 + 10, 200), theme.raised_strong);
  EXPECT_EQ(at(534 + 75, 190 + 75), theme.inactive);  // the note icon's stem
  // Row 1, radio tiles: accent by index, the round cover or its circle.
  const int top = 280 + 190;
  EXPECT_EQ(at(24 + 5, top + 130), theme.tile_accents[0]);  // just above the mini player
  EXPECT_EQ(at(194 + 5, top + 130), theme.tile_accents[1]);
  EXPECT_EQ(at(24 + 75, top + 66), kCoverColour);
  EXPECT_EQ(at(194 + 75, top + 66), theme.raised_strong);
  // The long name does not fit at size 20 and is drawn at 15.
  ASSERT_GE(width("Chill Vibes Radio For Today", 20, kBold), 131);
  Surface expected = blank();
  expected.fill_round_rect(24, top, 150, 150, 8, theme.tile_accents[0]);
  painter(expected).fonts.draw_text_fit(expected, "Chill Vibes Radio For Today", 34, top + 138 - 15, 15, kBold,
                                        theme.black, 130);
  EXPECT_TRUE(same(expected, 24, top + 110, 174, 608));  // below the round cover

  // Row 2 selected: best-of tiles with their white band and small square cover.
  h.app.home.row = 2;
  render();
  const int btop = 208 + 190;
  EXPECT_EQ(at(24 + 3, btop + 35), theme.text);  // the band, squared at the bottom
  EXPECT_EQ(at(24 + 3, btop + 45), theme.tile_accents[0]);
  EXPECT_EQ(at(24 + 75, btop + 80), kCoverColour);
  EXPECT_EQ(at(194 + 75, btop + 80), theme.raised_strong);
  EXPECT_EQ(at(194 + 3, btop + 145), theme.tile_accents[1]);
}

TEST_F(ScreensView, HomeRowsAboveTheScreenAndLongNamesStayInside) {
  ready();
  std::vector<ipc::HomeSection> sections;
  for (int n = 0; n < 11; ++n) sections.push_back(section(Kind::Recent, 12, "t", true));
  sections[10].items[1].name = std::string(5000, 'W');
  sections[10].items[1].subtitle = std::string(3000, 'M');
  home_feed(sections);
  load_covers();
  h.app.home.row = 10;
  // The content alone, without the header drawn over it: row 8's names lie at y = -4.
  Surface content = blank();
  auto p = painter(content);
  draw_home_content(p, h.app.home, h.app.tile_covers, h.clock.local);
  surface = content;
  EXPECT_TRUE(ink(24, 0, 174, 10, theme.background));
  // The selected row at ry = 208; the eighth tile is cut at the right edge.
  EXPECT_EQ(at(1279, 208 + 190 + 75), kCoverColour);
  // The long name and subtitle end before the next tile.
  EXPECT_TRUE(ink(194, 556, 344, 594, theme.background));
  EXPECT_FALSE(ink(345, 556, 363, 594, theme.background));
  render();  // the whole frame too, under the sanitizers
  EXPECT_EQ(at(5, 5), theme.background);
}

TEST_F(ScreensView, LibraryChipsDetailHeaderAndListWindow) {
  ready();
  h.app.tab = Tab::Library;
  h.frame();
  ipc::BrowsePage page;
  for (int i = 0; i < 12; ++i) page.items.push_back(browse_item("p" + std::to_string(i)));
  h.reply(h.app.pending_id, page);
  render();
  const int w0 = width("Playlists", 15, kSemiBold) + 28;
  EXPECT_EQ(at(24 + w0 / 2, 73), theme.raised);
  const int x1 = 24 + width("Playlists", 15, kRegular) + 28 + 10;
  const int w1 = width("Liked songs", 15, kSemiBold) + 28;
  EXPECT_EQ(at(24 + w0 + 10 + 20, 73), theme.background);  // Liked songs: no pill
  EXPECT_EQ(at(30, 120 + 28), theme.panel);                 // the cursor's row
  h.press(B::R2);
  render();
  EXPECT_EQ(at(x1 + w1 / 2, 73), theme.raised);
  EXPECT_EQ(at(24 + w0 / 2, 73), theme.background);

  // A detail: its name above its list; the scroll follows the cursor by seven rows.
  h.app.pending.reset();
  h.app.library.detail = Detail{"d", "A Very Long Album Name", {}, DetailKind::Album, false};
  h.frame();
  h.reply(h.app.pending_id, page);
  for (int i = 0; i < 9; ++i) h.press(B::Down);
  render();
  EXPECT_EQ(h.app.library.detail->list.scroll, 3u);
  EXPECT_EQ(at(30, 116 + 64 * 6 + 28), theme.panel);
  EXPECT_EQ(at(30, 116 + 28), theme.background);
  Surface expected = blank();
  painter(expected).fonts.draw_text(expected, "A Very Long Album Name", 24, 72, 20, kBold, theme.text);
  EXPECT_TRUE(same(expected, 0, 60, 1280, 110));
  for (int i = 0; i < 7; ++i) h.press(B::Up);
  render();
  EXPECT_EQ(h.app.library.detail->list.scroll, 2u);
  EXPECT_EQ(at(30, 116 + 28), theme.panel);
}

TEST_F(ScreensView, LibraryEmptyListsByTheirFlags) {
  ready();
  h.app.tab = Tab::Library;
  h.app.pending = PendingBrowse{PendingBrowse::Search{}};  // the slot is busy: nothing asked for
  h.app.pending_id = 900;
  h.frame();
  struct Case {
    bool loading, loaded;
    const char* text;
  } cases[] = {{false, false, nullptr}, {true, false, "Loading…"}, {false, true, "Nothing here yet"}};
  for (const auto& c : cases) {
    h.app.library.list.loading = c.loading;
    h.app.library.list.loaded = c.loaded;
    render();
    Surface expected = blank();
    if (c.text) painter(expected).fonts.draw_text_centred(expected, c.text, 640, 160, 17, kRegular, theme.text_secondary);
    EXPECT_TRUE(same(expected, 0, 110, 1280, 600)) << c.loading << c.loaded;
  }
}

}  // namespace
}  // namespace quavermix::ui
