/*
 * Draws the Home feed as rows of tiles that scroll vertically, each row scrolling sideways on its
 * own. draw_home_content turns the selected row into a scroll offset and draws only rows near the
 * screen. draw_row draws the title and note, then the tiles from first_tile_in_view, each in one
 * of three looks picked by the section kind, with a cached cover or a placeholder. All positions
 * are fixed pixel offsets in the 1280 × 720 frame.
 */
#include "ui/app/home/home_view.hpp"

#include <algorithm>
#include <string>

#include "ui/app/home/home_model.hpp"
#include "ui/fb/icons.hpp"

namespace quavermix::ui {
namespace {

// Rows are 280 pixels apart; the selected row's tiles stay at y = 398 once it is past row 0.
constexpr std::int32_t kRowPitch = 280;
// Tiles are 150 pixels square and 170 apart, leaving a 20-pixel gap, so tile i of the view starts
// at x = 24 + 170 × i.
constexpr std::int32_t kTilePitch = 170;
constexpr std::int32_t kTile = 150;

enum class TileStyle { Cover, Radio, Badge };

TileStyle style_of(ipc::HomeSectionKind kind) {
  if (kind == ipc::HomeSectionKind::BestOf) return TileStyle::Badge;
  if (kind == ipc::HomeSectionKind::ArtistRadio) return TileStyle::Radio;
  return TileStyle::Cover;
}

// With no cover URL, or a URL not yet decoded, this gives null, and each tile look then draws its
// placeholder.
const Thumbnail* cover_of(const CoverCache& covers, const ipc::BrowseItem& item) {
  return item.cover_url ? covers.get(*item.cover_url) : nullptr;
}

void draw_radio_tile(Painter& p, const ipc::BrowseItem& item, const Thumbnail* cover, std::int32_t x, std::int32_t top,
                     std::uint32_t accent) {
  auto& s = p.surface;
  const auto& t = p.theme;
  // The radio tile is a rounded square in the accent colour, with the cover scaled to 84 pixels,
  // or a circle of radius 42 in its place.
  s.fill_round_rect(x, top, kTile, kTile, 8, accent);
  p.fonts.draw_text_right(s, "RADIO", x + 140, top + 8, 11, kBold, t.black);
  if (cover) {
    s.draw_image_scaled(*cover, x + 33, top + 24, 84, true);
  } else {
    s.fill_circle(x + 75, top + 66, 42, t.raised_strong);
  }
  // The name uses size 20 when it is under 131 pixels wide and 15 otherwise, still cut to 130; its
  // y is top + 138 - size, which is 118 or 123 below the top.
  const std::uint16_t z = p.fonts.text_width(item.name, 20, kBold) < 131 ? 20 : 15;
  p.fonts.draw_text_fit(s, item.name, x + 10, top + 138 - z, z, kBold, t.black, 130);
}

void draw_badge_tile(Painter& p, const ipc::BrowseItem& item, const Thumbnail* cover, std::int32_t x, std::int32_t top,
                     std::uint32_t accent) {
  auto& s = p.surface;
  const auto& t = p.theme;
  s.fill_round_rect(x, top, kTile, kTile, 8, accent);
  // The white band is rounded at the top only.
  s.fill_round_rect(x, top, kTile, 40, 8, t.text);
  // This 10-pixel rect squares off the lower rounded corners of the 40-pixel band.
  s.fill_rect(x, top + 30, kTile, 10, t.text);
  p.fonts.draw_text_centred(s, p.text(TextId::BadgeBestOf), x + 75, top + 9, 15, kBold, t.black);
  if (cover) {
    s.draw_image_scaled(*cover, x + 39, top + 44, 72, false);
  } else {
    s.fill_rect(x + 39, top + 44, 72, 72, t.raised_strong);
  }
  // The name is centred from its width capped at the 138-pixel fit; e.g. a 100-pixel name starts
  // at x + 25.
  const std::int32_t w = std::min(p.fonts.text_width(item.name, 15, kBold), 138);
  p.fonts.draw_text_fit(s, item.name, x + (kTile - w) / 2, top + 122, 15, kBold, t.black, 138);
}

void draw_cover_tile(Painter& p, const ipc::BrowseItem& item, const Thumbnail* cover, std::int32_t x, std::int32_t top) {
  auto& s = p.surface;
  // An artist is a round picture; an artist's station keeps the square look.
  const std::int32_t r = uri_kind(item.uri) == UriKind::Artist && !is_station(item.uri) ? 75 : 8;
  if (cover) {
    s.blit_rounded(*cover, x, top, r);
  } else {
    s.fill_round_rect(x, top, kTile, kTile, r, p.theme.raised_strong);
    draw_music_note_icon(s, x + 75, top + 75, 28, p.theme.inactive);
  }
}

void draw_row(Painter& p, const HomeScreen& home, const CoverCache& covers, std::size_t n, std::int32_t ry) {
  auto& s = p.surface;
  const auto& t = p.theme;
  const auto& section = home.feed->sections[n];
  const bool row_selected = n == home.row;
  // Titles are skipped for rows so high that the title would sit above y = 33, although such rows
  // may still show tiles.
  if (ry >= -99 && ry < 476) {
    const auto colour = row_selected ? t.text : t.text_secondary;
    const auto title = p.text(section_title(section.kind));
    if (const auto note = section_note(section.kind)) {
      p.fonts.draw_text(s, p.text(*note), 24, ry + 132, 13, kRegular, t.text_muted);
      p.fonts.draw_text(s, title, 24, ry + 150, 20, kBold, colour);
    } else {
      p.fonts.draw_text(s, title, 24, ry + 144, 20, kBold, colour);
    }
  }
  // An empty section shows only its note text, if it has one, where the tiles would be.
  if (section.items.empty()) {
    if (section.note) p.fonts.draw_text_fit(s, *section.note, 24, ry + 210, 15, kRegular, t.text_muted, 1232);
    return;
  }
  const std::size_t col = home.column_of(n);
  const std::size_t first = first_tile_in_view(section.items.size(), col);
  const TileStyle style = style_of(section.kind);
  for (std::size_t i = first; i < section.items.size() && i < first + kTilesInView; ++i) {
    const std::int32_t x = 24 + kTilePitch * static_cast<std::int32_t>(i - first);
    if (x > 1280) break;
    const bool selected = row_selected && i == col;
    // The highlight is a 166 × 214 rounded rect 8 pixels left of and above the tile. It is drawn
    // first so it lies behind the tile, even for rows too low to draw tiles.
    if (selected) s.fill_round_rect(x - 8, ry + 182, 166, 214, 10, t.raised);
    // From here down a tile would start under the mini player.
    if (ry >= 418) continue;
    const auto& item = section.items[i];
    const Thumbnail* cover = cover_of(covers, item);
    // Accent colours cycle by item index, so a tile keeps its colour as the row scrolls.
    const std::uint32_t accent = t.tile_accents[i % t.tile_accents.size()];
    switch (style) {
      case TileStyle::Radio: draw_radio_tile(p, item, cover, x, ry + 190, accent); break;
      case TileStyle::Badge: draw_badge_tile(p, item, cover, x, ry + 190, accent); break;
      case TileStyle::Cover: draw_cover_tile(p, item, cover, x, ry + 190); break;
    }
    // Names and subtitles show only for rows above ry 260, so the subtitle line at ry + 370 starts
    // above y = 630.
    if (ry < 260) {
      p.fonts.draw_text_fit(s, item.name, x, ry + 348, 15, selected ? kBold : kSemiBold, t.text, 150);
      p.fonts.draw_text_fit(s, item.subtitle, x, ry + 370, 13, kRegular, t.text_secondary, 150);
    }
  }
}

}  // namespace

void draw_home_content(Painter& p, const HomeScreen& home, const CoverCache& covers, const std::tm& local) {
  if (!home.feed) {
    // Without a feed only one centred line shows: the loading text while the request is out, the
    // empty text otherwise.
    p.fonts.draw_text_centred(p.surface, p.text(home.loading ? TextId::Loading : TextId::NothingHere), 640, 256, 17,
                              kRegular, p.theme.text_secondary);
    return;
  }
  // Signed throughout: rows above the selected one lie above the top of the screen.
  const std::int32_t s = static_cast<std::int32_t>(std::min<std::size_t>(home.row, 1000)) * kRowPitch - 208;
  // Row 0 gives s = -208, which is clamped so the feed never scrolls downward.
  const std::int32_t scroll = std::max(s, 0);
  // The greeting shows only on row 0, where s is -208; row 1 already gives s = 72.
  if (s < 52) {
    p.fonts.draw_text(p.surface, home_greeting(p.lang, local, home.feed->user_name), 24, 68 - scroll, 28, kBold,
                      p.theme.text);
  }
  const auto& sections = home.feed->sections;
  for (std::size_t n = 0; n < sections.size(); ++n) {
    // ry is 64-bit so that n × 280 cannot overflow, whatever the section count, before the range
    // checks.
    const std::int64_t ry = static_cast<std::int64_t>(n) * kRowPitch - scroll;
    // Rows far above the screen are skipped, and the loop stops at the first row below 476, since
    // every later row lies lower still.
    if (ry < -356) continue;
    if (ry > 476) break;
    draw_row(p, home, covers, n, static_cast<std::int32_t>(ry));
  }
}

}  // namespace quavermix::ui
