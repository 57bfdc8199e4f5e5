/*
 * Keeps the Home tab's state in step with keys and browse answers. request sends the feed request
 * through the App and marks it loading; apply_result and on_disconnect clear that flag, and an
 * answer that is not a feed sets retry_at, which request_automatic waits out. Keys move row and
 * the per-row column, then A and X act on selected(). Cover requests go out for tiles in view
 * around the selected row, within the App's limit.
 */
#include "ui/app/home/home_screen.hpp"

#include <algorithm>

#include "ui/app/app.hpp"
#include "ui/app/home/home_model.hpp"

namespace quavermix::ui {

const ipc::BrowseItem* HomeScreen::selected() const {
  // A row past the last section, as after a feed with fewer rows arrives, gives no selection.
  if (!feed || row >= feed->sections.size()) return nullptr;
  const auto& items = feed->sections[row].items;
  const std::size_t col = column_of(row);
  return col < items.size() ? &items[col] : nullptr;
}

void HomeScreen::request(App& app, bool refresh) {
  if (loading || (!refresh && feed)) return;
  // loading is set only when send_browse reports success, so after a failed send a later call can
  // ask again.
  if (app.send_browse({PendingBrowse::Home{}}, {ipc::BrowseKind::Home{refresh}})) loading = true;
}

void HomeScreen::request_automatic(App& app) {
  // retry_at stays set after it passes; only the arrival of a feed clears it.
  if (retry_at && app.clock().now() < *retry_at) return;
  request(app, false);
}

namespace {

void play_selected(App& app, const ipc::HomeSection& section, std::size_t col) {
  using C = ipc::Command;
  // Top tracks are sent as one list that starts at the selected column, and that list is kept as
  // played_list; every other section plays only the selected item's uri.
  if (section.kind == ipc::HomeSectionKind::TopTracks) {
    C::PlayTracks play;
    for (const auto& item : section.items) play.uris.push_back(item.uri);
    play.index = static_cast<std::uint32_t>(col);
    app.send_command(C{std::move(play)});
    app.now_playing.played_list = section.items;
  } else {
    app.send_command(C{C::PlayUri{section.items[col].uri}});
  }
  // Playing anything switches to the Now playing tab.
  app.tab = Tab::NowPlaying;
}

void open_detail(App& app, const ipc::BrowseItem& item) {
  std::optional<DetailKind> kind;
  // Only albums, playlists and artists open a detail view; tracks and other uris leave the tab
  // unchanged.
  switch (uri_kind(item.uri)) {
    case UriKind::Album: kind = DetailKind::Album; break;
    case UriKind::Playlist: kind = DetailKind::Playlist; break;
    case UriKind::Artist: kind = DetailKind::Artist; break;
    case UriKind::Track:
    case UriKind::Other: return;
  }
  app.library.detail = Detail{item.id, item.name, {}, *kind, true};
  app.tab = Tab::Library;
}

}  // namespace

void HomeScreen::handle_keys(App& app, const Keys& keys) {
  const std::size_t sections = feed ? feed->sections.size() : 0;
  // columns grows or shrinks to one entry per section, with new entries at column 0, so
  // columns[row] below stays in range.
  columns.resize(sections, 0);
  if (sections > 0) {
    if (app.key_repeat(keys, Button::Up) && row > 0) --row;
    if (app.key_repeat(keys, Button::Down) && row + 1 < sections) ++row;
    // Clamps a row left past the end after the feed shrank.
    row = std::min(row, sections - 1);
    const std::size_t count = feed->sections[row].items.size();
    std::size_t& col = columns[row];
    if (app.key_repeat(keys, Button::Left) && col > 0) --col;
    // col is a reference, so each row remembers its own column when the selection comes back to
    // it.
    if (app.key_repeat(keys, Button::Right) && col + 1 < count) ++col;
  }
  // A and X read the feed as it is now: a key above may have changed the tab, not the feed.
  if (keys.pressed(Button::A)) {
    // play_selected indexes the section by this column, which selected() has just confirmed is in
    // range.
    if (selected()) play_selected(app, feed->sections[row], columns[row]);
  }
  if (keys.pressed(Button::X)) {
    if (const auto* item = selected()) open_detail(app, *item);
  }
  // Y asks again even when a feed is already shown, but not while a request is out.
  if (keys.pressed(Button::Y)) request(app, true);
  if (keys.pressed(Button::B)) app.tab = Tab::NowPlaying;
}

void HomeScreen::apply_result(App& app, const PendingBrowse::Home&, ipc::BrowseResult::Value result) {
  using R = ipc::BrowseResult;
  // Whatever came back answers the request, so Home can always be asked again.
  loading = false;
  if (auto* home = std::get_if<R::Home>(&result)) {
    feed = std::move(*home);
    // A new feed resets every column to 0 and keeps the row where it still fits; e.g. row 5 with a
    // 3-section feed becomes row 2.
    columns.assign(feed->sections.size(), 0);
    row = feed->sections.empty() ? 0 : std::min(row, feed->sections.size() - 1);
    retry_at.reset();
    return;
  }
  // Anything else is a failed request: the automatic one waits before asking again.
  retry_at = app.clock().now() + kErrorRetryDelay;
  if (auto* error = std::get_if<R::Error>(&result)) app.show_toast(std::move(error->message));
}

// Clearing loading lets the request go out again once a connection is back.
void HomeScreen::on_disconnect(const PendingBrowse::Home&) { loading = false; }

std::vector<std::string> HomeScreen::tile_cover_candidates(const CoverCache& cache) const {
  std::vector<std::string> urls;
  if (!feed) return urls;
  // The scan covers rows row - 1 to row + 1 within the feed; e.g. row 0 covers rows 0 and 1.
  const std::size_t first_row = row > 0 ? row - 1 : 0;
  for (std::size_t r = first_row; r <= row + 1 && r < feed->sections.size(); ++r) {
    const auto& items = feed->sections[r].items;
    const std::size_t first = first_tile_in_view(items.size(), column_of(r));
    // This is the same window of tiles that draw_row shows, starting from first_tile_in_view.
    for (std::size_t i = first; i < items.size() && i < first + kTilesInView; ++i) {
      const auto& url = items[i].cover_url;
      // Skips items without a cover, those already cached and URLs already collected, which keeps
      // the order of first appearance.
      if (!url || cache.contains(*url) || std::find(urls.begin(), urls.end(), *url) != urls.end()) continue;
      urls.push_back(*url);
    }
  }
  return urls;
}

void HomeScreen::request_tile_covers(App& app) {
  // A URL entered as pending without a request would never load until evicted.
  if (!app.connected() || app.cover_requests.size() >= App::kMaxCoverRequests) return;
  // budget is the limit minus the requests already out; e.g. one out with a limit of three leaves
  // room for two URLs.
  const std::size_t budget = App::kMaxCoverRequests - app.cover_requests.size();
  auto urls = tile_cover_candidates(app.tile_covers);
  if (urls.size() > budget) urls.resize(budget);
  for (auto& url : urls) {
    // A failed send stops the loop; the URLs not sent are still uncached, so a later frame picks
    // them up again.
    if (!app.send_cover_request(std::move(url))) return;
  }
}

}  // namespace quavermix::ui
