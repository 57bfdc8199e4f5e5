#include "ui/app/app.hpp"

#include <algorithm>
#include <utility>


namespace quavermix::ui {

App::App(AppServices services, AppPaths paths, Lang lang_, std::vector<std::string> history)
    : lang(lang_),
      search_history(std::move(history)),
      clock_(services.clock),
      connector_(services.connector),
      covers_(services.covers),
      paths_(std::move(paths)) {
  started_at = clock_.now();
  next_connect_at = started_at;
}

void App::update(std::uint32_t held, std::uint32_t previous) {
  const auto now = clock_.now();
  step_connect(now);
  step_states();
  step_replies();
  step_status(now);
  step_now_playing_cover();
  step_toast(now);
  step_input(Keys{held, previous});
  step_automatic_requests();
  step_tile_covers();
}

// ---------------------------------------------------------------- daemon link

void App::step_connect(AppClock::TimePoint now) {
  if (connect_attempt) {
    std::optional<ConnectOutcome> outcome;
    const auto got = connect_attempt->try_recv(outcome);
    if (got == RecvStatus::Empty) return;
    connect_attempt.reset();
    if (got == RecvStatus::Value && outcome->ok()) {
      connection = std::move(*outcome).value();
    } else {
      next_connect_at = now + kReconnectDelay;
    }
    return;
  }
  if (!connection && now >= next_connect_at) connect_attempt = connector_.start_attempt();
}

void App::step_states() {
  if (!connection) return;
  for (;;) {
    std::optional<ipc::State> next;
    const auto got = connection->states.try_recv(next);
    if (got == RecvStatus::Value) {
      state = std::move(*next);
    } else {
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
  if (pending) {
    std::visit(
        [this](const auto& slot) {
          using T = std::decay_t<decltype(slot)>;
          if constexpr (std::is_same_v<T, PendingBrowse::Home>) {
            home_loading = false;
          } else if constexpr (std::is_same_v<T, PendingBrowse::LibraryList>) {
            if (slot.category == library_category) library_list.loading = false;
          } else if constexpr (std::is_same_v<T, PendingBrowse::Detail>) {
            if (detail && detail->id == slot.id && detail->kind == slot.kind) detail->list.loading = false;
          } else if constexpr (std::is_same_v<T, PendingBrowse::Search>) {
            search_results.loading = false;
          }
        },
        pending->value);
    pending.reset();
  }
  for (const auto& [id, url] : cover_requests) tile_covers.forget_pending(url);
  cover_requests.clear();
}

bool App::send_command(const ipc::Command& command) {
  if (!connection) return false;
  if (ui::send_command(connection, command)) return true;
  drop_connection();
  return false;
}

bool App::send_browse(PendingBrowse slot, ipc::BrowseKind kind) {
  if (pending || !connection) return false;
  const std::uint64_t id = next_request_id++;
  if (!send_command(ipc::Command{ipc::BrowseRequest{id, std::move(kind)}})) return false;
  pending = std::move(slot);
  pending_id = id;
  return true;
}

// ---------------------------------------------------------------- replies

void App::handle_reply(ipc::BrowseReply reply) {
  if (const auto it = cover_requests.find(reply.id); it != cover_requests.end()) {
    const std::string url = std::move(it->second);
    cover_requests.erase(it);
    if (const auto* cover = std::get_if<ipc::BrowseResult::Cover>(&reply.result.value)) {
      covers_.decode_tile(cover->path, url);
    } else {
      tile_covers.fail(url);
    }
    return;
  }
  if (!pending || reply.id != pending_id) return;
  const PendingBrowse slot = std::move(*pending);
  pending.reset();
  apply_result(slot, std::move(reply.result.value));
}

void App::apply_result(const PendingBrowse& slot, ipc::BrowseResult::Value result) {
  using R = ipc::BrowseResult;
  auto* error = std::get_if<R::Error>(&result);
  std::visit(
      [&](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, PendingBrowse::Home>) {
          if (auto* home = std::get_if<R::Home>(&result)) {
            feed = std::move(*home);
            home_columns.assign(feed->sections.size(), 0);
            home_row = feed->sections.empty() ? 0 : std::min(home_row, feed->sections.size() - 1);
            home_loading = false;
          } else if (error) {
            home_loading = false;
            show_toast(std::move(error->message));
          }
        } else if constexpr (std::is_same_v<T, PendingBrowse::LibraryList>) {
          // A page for a category the user has left is dropped, not put into the list shown.
          if (s.category != library_category) return;
          if (auto* page = std::get_if<R::Page>(&result)) {
            library_list.items = std::move(page->items);
            library_list.total = page->total;
            library_list.loading = false;
            library_list.loaded = true;
          } else if (error) {
            show_toast(std::move(error->message));
          }
        } else if constexpr (std::is_same_v<T, PendingBrowse::Detail>) {
          if (!detail || detail->id != s.id || detail->kind != s.kind) return;
          if (auto* page = std::get_if<R::Page>(&result)) {
            detail->list.items = std::move(page->items);
            detail->list.total = page->total;
            detail->list.loading = false;
            detail->list.loaded = true;
          } else if (error) {
            show_toast(std::move(error->message));
          }
        } else if constexpr (std::is_same_v<T, PendingBrowse::Like>) {
          if (std::holds_alternative<R::Ok>(result)) {
            show_toast(s.liked ? TextId::ToastLiked : TextId::ToastUnliked);
          } else if (error) {
            show_toast(std::move(error->message));
          }
        } else if constexpr (std::is_same_v<T, PendingBrowse::Search>) {
          if (auto* found = std::get_if<R::Search>(&result)) {
            search_results = ItemList{};
            search_results.items = std::move(found->tracks);
            search_results.loaded = true;
          } else if (error) {
            show_toast(std::move(error->message));
          }
        }
      },
      slot.value);
}

// ---------------------------------------------------------------- status, covers, toast

void App::step_status(AppClock::TimePoint now) {
  if (last_status_poll && now - *last_status_poll < kStatusPeriod) return;
  status = read_status(paths_.status, clock_.local_time());
  last_status_poll = now;
}

void App::step_now_playing_cover() {
  std::vector<NowPlayingCover> done;
  covers_.take_now_playing(done);
  for (auto& c : done) {
    if (c.path != cover_path_asked) continue;
    if (c.thumbnails) {
      cover_large = std::move(c.thumbnails->first);
      cover_small = std::move(c.thumbnails->second);
    } else {
      cover_large.reset();
      cover_small.reset();
    }
  }
  std::optional<std::string> current;
  if (state && state->track) current = state->track->cover_path;
  if (current == cover_path_asked) return;
  cover_path_asked = current;
  cover_large.reset();
  cover_small.reset();
  if (current) covers_.decode_now_playing(*current);
}

void App::step_toast(AppClock::TimePoint now) {
  if (toast && now - toast->shown_at > kToastTime) toast.reset();
}

void App::show_toast(std::string text) { toast = Toast{std::move(text), clock_.now()}; }

void App::step_tile_covers() {
  std::vector<TileCover> done;
  covers_.take_tiles(done);
  for (auto& c : done) tile_covers.store(c.url, std::move(c.thumbnail));
}

// ---------------------------------------------------------------- input

bool App::key_repeat(std::uint32_t held, std::uint32_t previous, Button button) {
  return repeat.fire(held, previous, static_cast<unsigned>(button), clock_.now());
}

void App::play_list_from(const ItemList& list) {
  if (list.items.empty()) return;
  ipc::Command::PlayTracks play;
  for (const auto& item : list.items) play.uris.push_back(item.uri);
  // A shorter page may have left the cursor past the end; start at the last item then.
  play.index = static_cast<std::uint32_t>(std::min(list.cursor, list.items.size() - 1));
  send_command(ipc::Command{std::move(play)});
  played_list = list.items;
}

void App::step_input(const Keys& keys) {
  if (menu_open) {
    handle_menu(keys);
    return;
  }
  if (keys.pressed(Button::Menu)) {
    menu_open = true;
    menu_index = 0;
    return;
  }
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
    case Tab::Home: handle_home(keys); break;
    case Tab::Library: handle_library(keys); break;
    case Tab::Search: handle_search(keys); break;
    case Tab::NowPlaying: handle_now_playing(keys); break;
    case Tab::Settings: handle_settings(keys); break;
  }
}

void App::handle_menu(const Keys& keys) {
  if (keys.pressed(Button::Up)) {
    menu_index = wrap_index(menu_index, -1, kMenuEntries);
  } else if (keys.pressed(Button::Down)) {
    menu_index = wrap_index(menu_index, 1, kMenuEntries);
  } else if (keys.pressed(Button::B) || keys.pressed(Button::Menu)) {
    menu_open = false;
  } else if (keys.pressed(Button::A)) {
    menu_open = false;
    switch (menu_index) {
      case 0: quit = true; break;
      case 1:
        send_command(ipc::Command{ipc::Command::Quit{}});
        quit = true;
        break;
      case 2: tab = Tab::Settings; break;
      default: break;
    }
  }
}

void App::step_automatic_requests() {
  if (tab == Tab::Library && !pending) {
    if (detail) {
      if (!detail->list.loading && !detail->list.loaded &&
          send_browse({PendingBrowse::Detail{detail->id, detail->kind}}, detail_request(*detail))) {
        detail->list.loading = true;
      }
    } else if (!library_list.loading && !library_list.loaded &&
               send_browse({PendingBrowse::LibraryList{library_category}}, library_request(library_category))) {
      library_list.loading = true;
    }
  }
  if (ready() && tab == Tab::Home) request_home(false);
}

}  // namespace quavermix::ui
