/*
 * Runs one frame of the player UI's model. update first takes in what arrived (connect outcome,
 * state snapshots, browse replies, status, covers, toast expiry), then handles keys, then makes
 * automatic requests and scrolls, so input sees this frame's state. Browse requests share one
 * slot, matched by pending_id and handed back to the screen that asked; Home cover requests run
 * beside it in cover_requests. A failed write or a closed state channel goes through
 * drop_connection, which releases the slot and every cover request so a new connection starts
 * clean.
 */
#include "ui/app/app.hpp"

#include <algorithm>
#include <utility>


namespace quavermix::ui {

App::App(AppServices services, AppPaths paths, Lang lang_, std::vector<std::string> history)
    : lang(lang_),
      search(std::move(paths.search_history), std::move(history)),
      clock_(services.clock),
      connector_(services.connector),
      covers_(services.covers),
      status_paths_(std::move(paths.status)) {
  started_at = clock_.now();
  // next_connect_at equals the start time, so the first update begins an attempt at once.
  next_connect_at = started_at;
}

void App::update(std::uint32_t held, std::uint32_t previous) {
  const auto now = clock_.now();
  step_connect(now);
  step_states();
  step_replies();
  step_status(now);
  now_playing.step_cover(covers_, state);
  step_toast(now);
  step_input(Keys{held, previous});
  step_automatic_requests();
  step_tile_covers();
  step_scroll();
}

// ---------------------------------------------------------------- daemon link

void App::step_connect(AppClock::TimePoint now) {
  if (connect_attempt) {
    std::optional<ConnectOutcome> outcome;
    const auto got = connect_attempt->try_recv(outcome);
    // While an attempt runs nothing else happens here; Empty means it is still working.
    if (got == RecvStatus::Empty) return;
    connect_attempt.reset();
    if (got == RecvStatus::Value && outcome->ok()) {
      connection = std::move(*outcome).value();
    } else {
      // A failed outcome and a closed attempt channel both retry after kReconnectDelay: failing at
      // 10.0 s tries again from 11.0 s.
      next_connect_at = now + kReconnectDelay;
    }
    return;
  }
  if (!connection && now >= next_connect_at) connect_attempt = connector_.start_attempt();
}

void App::step_states() {
  if (!connection) return;
  // Drains every queued snapshot; only the newest stays in state.
  for (;;) {
    std::optional<ipc::State> next;
    const auto got = connection->states.try_recv(next);
    if (got == RecvStatus::Value) {
      state = std::move(*next);
    } else {
      // Empty ends the loop for this frame; Disconnected also drops the link.
      if (got == RecvStatus::Disconnected) drop_connection();
      return;
    }
  }
}

void App::step_replies() {
  if (!connection) return;
  // Taken first, then handled: handling may write, and a failed write drops the connection.
  std::vector<ipc::BrowseReply> replies;
  for (std::optional<ipc::BrowseReply> next; connection->replies.try_recv(next) == RecvStatus::Value;) {
    replies.push_back(std::move(*next));
    next.reset();
  }
  for (auto& r : replies) handle_reply(std::move(r));
}

void App::drop_connection() {
  connection.reset();
  state.reset();
  // The slot is moved out and cleared before the screen is told, so the screen sees it free.
  if (pending) {
    const PendingBrowse slot = std::move(*pending);
    pending.reset();
    std::visit([this](const auto& s) { screen_of(s).on_disconnect(s); }, slot.value);
  }
  // Pending tile URLs are forgotten so they can be asked for again after reconnecting.
  for (const auto& [id, url] : cover_requests) tile_covers.forget_pending(url);
  cover_requests.clear();
}

bool App::send_command(const ipc::Command& command) {
  if (!connection) return false;
  // On a failed write the whole link is dropped, and step_connect reconnects in a later frame.
  if (ui::send_command(connection, command)) return true;
  drop_connection();
  return false;
}

bool App::send_browse(PendingBrowse slot, ipc::BrowseKind kind) {
  // One browse at a time: a busy slot refuses without using an id.
  if (pending || !connection) return false;
  const std::uint64_t id = next_request_id++;
  // The id is used up even if the write fails; the slot is taken only after a successful write.
  if (!send_command(ipc::Command{ipc::BrowseRequest{id, std::move(kind)}})) return false;
  pending = std::move(slot);
  pending_id = id;
  return true;
}

bool App::send_cover_request(std::string url) {
  if (!connection) return false;
  const std::uint64_t id = next_request_id++;
  tile_covers.insert_pending(url);
  cover_requests[id] = url;
  // A failed write drops the connection, which forgets this pending URL with the others.
  return send_command(ipc::Command{ipc::BrowseRequest{id, ipc::BrowseKind{ipc::BrowseKind::Cover{std::move(url)}}}});
}

// ---------------------------------------------------------------- replies

void App::handle_reply(ipc::BrowseReply reply) {
  // Cover replies are matched first by id; any result that is not a Cover marks that URL failed.
  if (const auto it = cover_requests.find(reply.id); it != cover_requests.end()) {
    const std::string url = std::move(it->second);
    cover_requests.erase(it);
    if (const auto* cover = std::get_if<ipc::BrowseResult::Cover>(&reply.result.value)) {
      // The thumbnail comes back later through take_tiles in step_tile_covers.
      covers_.decode_tile(cover->path, url);
    } else {
      tile_covers.fail(url);
    }
    return;
  }
  // A reply with a stale id, or one arriving after the slot was released, is ignored.
  if (!pending || reply.id != pending_id) return;
  const PendingBrowse slot = std::move(*pending);
  pending.reset();
  // The overload of screen_of picked by the slot's type sends the result to the screen that asked.
  std::visit([&](const auto& s) { screen_of(s).apply_result(*this, s, std::move(reply.result.value)); }, slot.value);
}

// ---------------------------------------------------------------- status, covers, toast

void App::step_status(AppClock::TimePoint now) {
  // The first call reads at once; after that at most once per kStatusPeriod, so a read at 0 s is
  // not repeated before 5 s.
  if (last_status_poll && now - *last_status_poll < kStatusPeriod) return;
  status = read_status(status_paths_, clock_.local_time());
  last_status_poll = now;
}

void App::step_toast(AppClock::TimePoint now) {
  // The comparison is strict: a toast shown at 0 ms is still there at 2000 ms and gone on the
  // first frame after.
  if (toast && now - toast->shown_at > kToastTime) toast.reset();
}

void App::show_toast(std::string text) { toast = Toast{std::move(text), clock_.now()}; }

void App::step_tile_covers() {
  std::vector<TileCover> done;
  covers_.take_tiles(done);
  for (auto& c : done) tile_covers.store(c.url, std::move(c.thumbnail));
  // Home gets its chance to ask for tile covers every frame while it is the shown tab.
  if (tab == Tab::Home) home.request_tile_covers(*this);
}

// ---------------------------------------------------------------- input

bool App::key_repeat(const Keys& keys, Button button) {
  return repeat.fire(keys.held, keys.previous, static_cast<unsigned>(button), clock_.now());
}

void App::play_list_from(const ItemList& list) {
  // An empty list sends nothing and keeps the earlier played_list.
  if (list.items.empty()) return;
  ipc::Command::PlayTracks play;
  for (const auto& item : list.items) play.uris.push_back(item.uri);
  // A shorter page may have left the cursor past the end; start at the last item then.
  play.index = static_cast<std::uint32_t>(std::min(list.cursor, list.items.size() - 1));
  send_command(ipc::Command{std::move(play)});
  now_playing.played_list = list.items;
}

void App::step_input(const Keys& keys) {
  // An open menu takes every key, so tab switching and playback keys do nothing meanwhile.
  if (menu.open) {
    handle_menu(keys);
    return;
  }
  if (keys.pressed(Button::Menu)) {
    menu = Menu{true, MenuEntry::ExitKeepPlaying};
    return;
  }
  // Before the daemon reports Ready, only B does anything, and it quits.
  if (!ready()) {
    if (keys.pressed(Button::B)) quit = true;
    return;
  }
  if (keys.pressed(Button::L1)) {
    tab = previous_tab(tab);
  } else if (keys.pressed(Button::R1)) {
    tab = next_tab(tab);
  }
  if (keys.pressed(Button::Start)) send_command(ipc::Command{ipc::Command::PlayPause{}});
  if (keys.pressed(Button::Select)) tab = Tab::NowPlaying;
  if (keys.pressed(Button::VolUp)) send_command(ipc::Command{ipc::Command::VolumeUp{}});
  if (keys.pressed(Button::VolDown)) send_command(ipc::Command{ipc::Command::VolumeDown{}});
  // A failed write above drops the connection and the state; the screens are then gone too.
  if (!ready()) return;
  switch (tab) {
    case Tab::Home: home.handle_keys(*this, keys); break;
    case Tab::Library: library.handle_keys(*this, keys); break;
    case Tab::Search: search.handle_keys(*this, keys); break;
    case Tab::NowPlaying: now_playing.handle_keys(*this, keys); break;
    case Tab::Settings: settings.handle_keys(*this, keys); break;
  }
}

void App::handle_menu(const Keys& keys) {
  const auto move = [this](long step) {
    menu.entry = static_cast<MenuEntry>(wrap_index(static_cast<std::size_t>(menu.entry), step, kMenuEntries));
  };
  if (keys.pressed(Button::Up)) {
    move(-1);
  } else if (keys.pressed(Button::Down)) {
    move(1);
  } else if (keys.pressed(Button::B) || keys.pressed(Button::Menu)) {
    menu.open = false;
  } else if (keys.pressed(Button::A)) {
    menu.open = false;
    switch (menu.entry) {
      case MenuEntry::ExitKeepPlaying: quit = true; break;
      case MenuEntry::StopAndExit:
        // quit is set even when this write fails, so leaving never depends on the daemon.
        send_command(ipc::Command{ipc::Command::Quit{}});
        quit = true;
        break;
      case MenuEntry::Settings: tab = Tab::Settings; break;
      case MenuEntry::Back: break;
    }
  }
}

void App::step_automatic_requests() {
  // Library fills missing data only while the slot is free; Home also needs the Ready state.
  if (tab == Tab::Library && !pending) library.request_missing(*this);
  if (ready() && tab == Tab::Home) home.request_automatic(*this);
}

// The scroll of the list drawn this frame follows its cursor.
void App::step_scroll() {
  // Without Ready the screens have no state to follow.
  if (!ready()) return;
  if (tab == Tab::Library) library.follow_cursor();
  if (tab == Tab::Search) search.follow_cursor();
}

}  // namespace quavermix::ui
