// The one state record of quavermix-ui and its per-frame update: the daemon link, the newest
// player state, the browse data and cursor of every screen, the toast and the menu. The frame
// loop calls update() once per frame with the held buttons, then draws from the record.
// Time, the daemon link and cover decoding come in through small interfaces, so all of this
// runs in tests without a display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ipc/messages.hpp"
#include "ui/app/app_clock.hpp"
#include "ui/app/cover_loader.hpp"
#include "ui/app/connection.hpp"
#include "ui/app/daemon_link.hpp"
#include "ui/app/item_list.hpp"
#include "ui/app/library_model.hpp"
#include "ui/app/pending_browse.hpp"
#include "ui/app/queue_view.hpp"
#include "ui/app/settings_items.hpp"
#include "ui/app/status_info.hpp"
#include "ui/app/tab.hpp"
#include "ui/cover/cover_cache.hpp"
#include "ui/fb/thumbnail.hpp"
#include "ui/platform/device/button.hpp"
#include "ui/platform/device/key_repeat.hpp"
#include "ui/text/ui_text.hpp"

namespace quavermix::ui {

enum class SearchFocus : std::uint8_t { Keyboard, List };

struct Toast {
  std::string text;
  AppClock::TimePoint shown_at;
};

// Where the App reads and writes: the status sources and the search history file.
struct AppPaths {
  StatusPaths status;
  std::filesystem::path search_history;  // "cache/search_history.txt"
};

struct AppServices {
  AppClock& clock;
  Connector& connector;
  CoverLoader& covers;
};

class App {
 public:
  static constexpr auto kReconnectDelay = std::chrono::seconds(1);
  static constexpr auto kToastTime = std::chrono::milliseconds(2000);
  static constexpr auto kStatusPeriod = std::chrono::seconds(5);
  static constexpr std::size_t kMenuEntries = 4;
  static constexpr std::size_t kMaxCoverRequests = 3;

  App(AppServices services, AppPaths paths, Lang lang, std::vector<std::string> search_history);

  // One frame: connection, snapshots, replies, status, covers, toast, input, automatic requests.
  void update(std::uint32_t held, std::uint32_t previous);

  // --- operations the screens share ---
  // Sends when a connection exists; a failed write drops the connection. True when written.
  bool send_command(const ipc::Command& command);
  // Takes the request slot and sends; false (and nothing changes) when the slot is busy or the
  // request could not be written.
  bool send_browse(PendingBrowse slot, ipc::BrowseKind kind);
  void show_toast(std::string text);
  void show_toast(TextId id) { show_toast(std::string(ui_text(lang, id))); }
  // Plays every item of the list from its cursor and remembers the list for the queue view.
  void play_list_from(const ItemList& list);
  // True on the press edge of `button` and on each auto-repeat.
  bool key_repeat(std::uint32_t held, std::uint32_t previous, Button button);
  QueueView queue_view() const { return build_queue_view(state, played_list); }
  void submit_search();
  void request_home(bool refresh);

  bool ready() const { return state && state->phase == ipc::Phase::Ready; }
  bool connected() const { return connection.has_value(); }
  AppClock& clock() const { return clock_; }

  // --- navigation and run state ---
  Tab tab = Tab::Home;
  bool menu_open = false;
  std::size_t menu_index = 0;
  bool quit = false;
  Lang lang = Lang::Vi;
  KeyRepeat repeat;

  // --- daemon link ---
  std::optional<Connection> connection;
  std::optional<Receiver<ConnectOutcome>> connect_attempt;
  AppClock::TimePoint next_connect_at;
  std::optional<ipc::State> state;

  // --- browse requests ---
  std::uint64_t next_request_id = 1;
  std::optional<PendingBrowse> pending;
  std::uint64_t pending_id = 0;
  std::map<std::uint64_t, std::string> cover_requests;  // id to cover URL
  CoverCache tile_covers;
  std::optional<std::vector<ipc::BrowseItem>> played_list;

  // --- Home ---
  std::optional<ipc::HomeFeed> feed;
  std::size_t home_row = 0;
  std::vector<std::size_t> home_columns;
  bool home_loading = false;

  // --- Library ---
  LibraryCategory library_category = LibraryCategory::Playlists;
  ItemList library_list;
  std::optional<Detail> detail;

  // --- Search ---
  std::string query;
  ItemList search_results;
  std::vector<std::string> search_history;
  std::size_t keyboard_row = 0;
  std::size_t keyboard_col = 0;
  std::size_t history_cursor = 0;
  SearchFocus search_focus = SearchFocus::Keyboard;
  bool telex = true;

  // --- Now playing and Settings ---
  bool queue_open = false;
  std::size_t queue_cursor = 0;
  std::size_t settings_cursor = 0;

  // --- feedback and status ---
  std::optional<Toast> toast;
  StatusInfo status;
  std::optional<AppClock::TimePoint> last_status_poll;

  // --- now-playing cover ---
  std::optional<std::string> cover_path_asked;
  std::optional<Thumbnail> cover_large;  // 380 pixels
  std::optional<Thumbnail> cover_small;  // 48 pixels

  AppClock::TimePoint started_at;

 private:
  // The frame's buttons: held now, held before, and the press edges.
  struct Keys {
    std::uint32_t held, previous;
    bool pressed(Button b) const { return (held & ~previous & button_bit(b)) != 0; }
  };

  void step_connect(AppClock::TimePoint now);
  void step_states();
  void step_replies();
  void step_status(AppClock::TimePoint now);
  void step_now_playing_cover();
  void step_toast(AppClock::TimePoint now);
  void step_input(const Keys& keys);
  void step_automatic_requests();
  void step_tile_covers();

  void handle_reply(ipc::BrowseReply reply);
  void apply_result(const PendingBrowse& slot, ipc::BrowseResult::Value result);
  // Drops the connection and the state, and releases every request that can no longer be
  // answered, so the next connection starts with a free slot.
  void drop_connection();

  void handle_menu(const Keys& keys);
  void handle_home(const Keys& keys);
  void handle_library(const Keys& keys);
  void handle_search(const Keys& keys);
  void handle_search_keyboard(const Keys& keys);
  void handle_search_list(const Keys& keys);
  void handle_now_playing(const Keys& keys);
  void handle_queue(const Keys& keys);
  void handle_settings(const Keys& keys);
  void apply_setting(const SettingItem& item);
  void cycle_play_order();
  void like_current_track();
  void jump_to_queue_row(const QueueView& view, std::size_t row);
  void type_key();

  AppClock& clock_;
  Connector& connector_;
  CoverLoader& covers_;
  AppPaths paths_;
};

// The track id of a like: the text after the uri's last ':', the whole uri without one.
std::string track_id_of(const std::string& uri);

}  // namespace quavermix::ui
