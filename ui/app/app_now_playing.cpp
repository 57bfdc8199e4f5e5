// The Now playing tab's part of the App: the remote-control keys and the queue view.
#include "ui/app/app.hpp"
#include "ui/app/play_order.hpp"

namespace quavermix::ui {

// Keeps the text after the last colon, so "a:b:c" gives "c"; a uri with no colon is returned
// whole.
std::string track_id_of(const std::string& uri) {
  const auto colon = uri.rfind(':');
  return colon == std::string::npos ? uri : uri.substr(colon + 1);
}

void App::handle_now_playing(const Keys& keys) {
  using C = ipc::Command;
  // While the queue is open it takes every key, so none of the remote-control keys below act in
  // that frame.
  if (queue_open) {
    handle_queue(keys);
    return;
  }
  // Each key acts on its own; a failed write in one of them drops the state for the rest.
  if (keys.pressed(Button::Left)) send_command(C{C::Prev{}});
  if (keys.pressed(Button::Right)) send_command(C{C::Next{}});
  if (keys.pressed(Button::L2)) send_command(C{C::SeekBy{-10000}});
  if (keys.pressed(Button::R2)) send_command(C{C::SeekBy{10000}});
  if (keys.pressed(Button::Y)) cycle_play_order();
  if (keys.pressed(Button::A)) like_current_track();
  // Opening the queue always puts its cursor back on row 0.
  if (keys.pressed(Button::X)) {
    queue_cursor = 0;
    queue_open = true;
  }
  if (keys.pressed(Button::B)) tab = Tab::Library;
}

void App::cycle_play_order() {
  if (!state) return;
  const auto step = next_play_order(state->shuffle, state->repeat);
  bool written = true;
  // The && stops sending after the first failed command, and then no toast is shown.
  for (const auto& c : step.commands) written = written && send_command(c);
  if (!written) return;
  static constexpr TextId kToasts[] = {TextId::ModeShuffle, TextId::ModeRepeatAll, TextId::ModeRepeatOne,
                                       TextId::ModeOff};
  // Indexes by the numeric value of step.becomes, so this table must list the toasts in that
  // enum's order.
  show_toast(kToasts[static_cast<int>(step.becomes)]);
}

void App::like_current_track() {
  if (!state || !state->track) return;
  send_browse({PendingBrowse::Like{true}}, {ipc::BrowseKind::Like{track_id_of(state->track->uri)}});
}

void App::handle_queue(const Keys& keys) {
  const QueueView view = queue_view();
  // m is never 0, so an empty queue still passes a count of 1 to wrap_index.
  const std::size_t m = view.rows.size() < 2 ? 1 : view.rows.size();
  if (key_repeat(keys.held, keys.previous, Button::Up)) queue_cursor = wrap_index(queue_cursor, -1, m);
  if (key_repeat(keys.held, keys.previous, Button::Down)) queue_cursor = wrap_index(queue_cursor, 1, m);
  // A acts only on rows from 1 up that are still inside the current view, so row 0 never jumps.
  if (keys.pressed(Button::A) && queue_cursor > 0 && queue_cursor < view.rows.size()) {
    jump_to_queue_row(view, queue_cursor);
    queue_cursor = 0;
    queue_open = false;
  }
  if (keys.pressed(Button::B) || keys.pressed(Button::X)) queue_open = false;
}

void App::jump_to_queue_row(const QueueView& view, std::size_t row) {
  using C = ipc::Command;
  if (view.from_daemon_queue) {
    // Skipping stops at the first failed write: the connection is gone then.
    for (std::size_t i = 0; i < row && send_command(C{C::Next{}}); ++i) {
    }
    return;
  }
  if (!played_list) return;
  // Otherwise the whole played list is sent again, with the play index at the chosen row's uri; a
  // uri not found there starts at index 0.
  C::PlayTracks play;
  for (const auto& item : *played_list) play.uris.push_back(item.uri);
  play.index = static_cast<std::uint32_t>(find_uri(*played_list, view.rows[row].uri).value_or(0));
  send_command(C{std::move(play)});
}

}  // namespace quavermix::ui
