// The Home tab: the feed, the selected row and the column of each row, whether the feed request
// is out, and which tile covers to ask for. Up, Down, Left and Right move over the tiles, A
// plays, X opens an album, playlist or artist in the Library, Y refreshes, B leaves for Now
// playing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ipc/messages.hpp"
#include "ui/app/app_clock.hpp"
#include "ui/app/keys.hpp"
#include "ui/app/pending_browse.hpp"
#include "ui/cover/cover_cache.hpp"

namespace quavermix::ui {

class App;

struct HomeScreen {
  // Without a login the daemon answers at once with an error; the automatic request waits this
  // long after any answer but a feed before asking again.
  static constexpr auto kErrorRetryDelay = std::chrono::seconds(5);

  std::optional<ipc::HomeFeed> feed;
  std::size_t row = 0;
  std::vector<std::size_t> columns;
  bool loading = false;
  std::optional<AppClock::TimePoint> retry_at;  // set by an answer that is not a feed

  // The selected item: none without a feed, a section at `row`, or an item at its column.
  const ipc::BrowseItem* selected() const;
  std::size_t column_of(std::size_t section) const { return section < columns.size() ? columns[section] : 0; }

  // Asks for the feed unless it is on its way, or already here and `refresh` is false.
  void request(App& app, bool refresh);
  // The automatic request of every frame on the Home tab: as request(false), but not before
  // `retry_at` after an error.
  void request_automatic(App& app);
  void handle_keys(App& app, const Keys& keys);
  void apply_result(App& app, const PendingBrowse::Home& slot, ipc::BrowseResult::Value result);
  // The connection went with the request out.
  void on_disconnect(const PendingBrowse::Home& slot);

  // The cover URLs of the tiles in view of the selected row and the rows above and below it,
  // in order, each once, leaving out those already cached.
  std::vector<std::string> tile_cover_candidates(const CoverCache& cache) const;
  // Asks for the candidates while fewer than three cover requests are out. Nothing is asked
  // for, or entered in the cache, without a connection.
  void request_tile_covers(App& app);
};

}  // namespace quavermix::ui
