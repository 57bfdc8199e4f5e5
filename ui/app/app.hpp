// The model of quavermix-ui and its per-frame update: the daemon link, the newest player state,
// the one request slot, the toast, the tab and the menu. Everything a tab keeps lives in that
// tab's screen (home/, library/, search/, now_playing/, settings/); the App hands each screen
// its keys, the answers to its requests and the loss of the connection. The frame loop calls
// update() once per frame with the held buttons, then draws from the model. Time, the daemon
// link and cover decoding come in through small interfaces, so all of this runs in tests
// without a display.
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
#include "ui/app/connection.hpp"
#include "ui/app/cover_loader.hpp"
#include "ui/app/daemon_link.hpp"
#include "ui/app/home/home_screen.hpp"
#include "ui/app/item_list.hpp"
#include "ui/app/keys.hpp"
#include "ui/app/library/library_screen.hpp"
#include "ui/app/menu.hpp"
#include "ui/app/now_playing/now_playing_screen.hpp"
#include "ui/app/pending_browse.hpp"
#include "ui/app/search/search_screen.hpp"
#include "ui/app/settings/settings_screen.hpp"
#include "ui/app/status_info.hpp"
#include "ui/app/tab.hpp"
#include "ui/cover/cover_cache.hpp"
#include "ui/platform/device/button.hpp"
#include "ui/platform/device/key_repeat.hpp"
#include "ui/text/ui_text.hpp"

namespace quavermix::ui {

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
  // A Home tile cover request: the URL becomes pending in `tile_covers` and its id is kept in
  // `cover_requests`. False when it could not be written (the connection is then gone).
  bool send_cover_request(std::string url);
  void show_toast(std::string text);
  void show_toast(TextId id) { show_toast(std::string(ui_text(lang, id))); }
  // Plays every item of the list from its cursor and remembers the list for the queue view.
  void play_list_from(const ItemList& list);
  // True on the press edge of `button` and on each auto-repeat.
  bool key_repeat(const Keys& keys, Button button);

  bool ready() const { return state && state->phase == ipc::Phase::Ready; }
  bool connected() const { return connection.has_value(); }
  AppClock& clock() const { return clock_; }

  // --- navigation and run state ---
  Tab tab = Tab::Home;
  Menu menu;
  bool quit = false;
  Lang lang = Lang::Vi;
  KeyRepeat repeat;

  // --- daemon link ---
  std::optional<Connection> connection;
  std::optional<Receiver<ConnectOutcome>> connect_attempt;
  AppClock::TimePoint next_connect_at;
  std::optional<ipc::State> state;

  // --- the request slot: a request remembers who asked ---
  std::uint64_t next_request_id = 1;
  std::optional<PendingBrowse> pending;
  std::uint64_t pending_id = 0;
  std::map<std::uint64_t, std::string> cover_requests;  // id to cover URL
  CoverCache tile_covers;

  // --- feedback and status ---
  std::optional<Toast> toast;
  StatusInfo status;
  std::optional<AppClock::TimePoint> last_status_poll;

  // --- the screens ---
  HomeScreen home;
  LibraryScreen library;
  SearchScreen search;
  NowPlayingScreen now_playing;
  SettingsScreen settings;

  AppClock::TimePoint started_at;

 private:
  void step_connect(AppClock::TimePoint now);
  void step_states();
  void step_replies();
  void step_status(AppClock::TimePoint now);
  void step_toast(AppClock::TimePoint now);
  void step_input(const Keys& keys);
  void step_automatic_requests();
  void step_tile_covers();
  void step_scroll();

  void handle_reply(ipc::BrowseReply reply);
  void handle_menu(const Keys& keys);
  // Drops the connection and the state, and releases every request that can no longer be
  // answered, so the next connection starts with a free slot.
  void drop_connection();

  // The screen that made a request.
  HomeScreen& screen_of(const PendingBrowse::Home&) { return home; }
  LibraryScreen& screen_of(const PendingBrowse::LibraryList&) { return library; }
  LibraryScreen& screen_of(const PendingBrowse::Detail&) { return library; }
  NowPlayingScreen& screen_of(const PendingBrowse::Like&) { return now_playing; }
  SearchScreen& screen_of(const PendingBrowse::Search&) { return search; }

  AppClock& clock_;
  Connector& connector_;
  CoverLoader& covers_;
  StatusPaths status_paths_;
};

}  // namespace quavermix::ui
