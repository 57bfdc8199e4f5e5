/*
 * Handles the Now playing tab's keys and its queue overlay, and keeps its cover in step with the
 * current track. The transport keys become commands sent through App. Y steps shuffle and repeat
 * through next_play_order and shows a toast only when every command was written. A likes the track
 * with a browse request, whose result returns through apply_result as a toast. step_cover takes
 * finished decodes, keeps only those for the path last asked, and asks again when the track's
 * cover path changes.
 */
#include "ui/app/now_playing/now_playing_screen.hpp"

#include "ui/app/app.hpp"
#include "ui/app/now_playing/play_order.hpp"

namespace quavermix::ui {
namespace {

void cycle_play_order(App& app) {
  if (!app.state) return;
  const auto step = next_play_order(app.state->shuffle, app.state->repeat);
  bool written = true;
  // && short-circuits, so no command is sent after the first failed write.
  for (const auto& c : step.commands) written = written && app.send_command(c);
  if (!written) return;
  static constexpr TextId kToasts[] = {TextId::ModeShuffle, TextId::ModeRepeatAll, TextId::ModeRepeatOne,
                                       TextId::ModeOff};
  // kToasts is indexed by the integer value of step.becomes.
  app.show_toast(kToasts[static_cast<int>(step.becomes)]);
}

void like_current_track(App& app) {
  if (!app.state || !app.state->track) return;
  // The liked id is the text after the track uri's last ':'.
  app.send_browse({PendingBrowse::Like{true}}, {ipc::BrowseKind::Like{track_id_of(app.state->track->uri)}});
}

void jump_to_queue_row(App& app, const NowPlayingScreen& screen, const QueueView& view, std::size_t row) {
  using C = ipc::Command;
  // Row 0 is the current track, so reaching row r of the daemon's queue takes r Next commands; row
  // 3, for example, sends three.
  if (view.from_daemon_queue) {
    // Skipping stops at the first failed write: the connection is gone then.
    for (std::size_t i = 0; i < row && app.send_command(C{C::Next{}}); ++i) {
    }
    return;
  }
  // Without a list played from this device there is nothing to rebuild, and the key does nothing.
  if (!screen.played_list) return;
  C::PlayTracks play;
  for (const auto& item : *screen.played_list) play.uris.push_back(item.uri);
  // Replays the whole played list starting from the chosen row's uri; when find_uri finds nothing,
  // play starts at 0.
  play.index = static_cast<std::uint32_t>(find_uri(*screen.played_list, view.rows[row].uri).value_or(0));
  app.send_command(C{std::move(play)});
}

void handle_queue(App& app, NowPlayingScreen& screen, const Keys& keys) {
  const QueueView view = screen.queue_view(app.state);
  // The cursor cycles over at least one position, so with zero or one row it stays at 0. With 5
  // rows, Up from 0 goes to 4.
  const std::size_t m = view.rows.size() < 2 ? 1 : view.rows.size();
  std::size_t& cursor = screen.queue_cursor;
  if (app.key_repeat(keys, Button::Up)) cursor = wrap_index(cursor, -1, m);
  if (app.key_repeat(keys, Button::Down)) cursor = wrap_index(cursor, 1, m);
  // Row 0 is the current track, so A acts only on later rows; after it, the cursor resets and the
  // overlay closes.
  if (keys.pressed(Button::A) && cursor > 0 && cursor < view.rows.size()) {
    jump_to_queue_row(app, screen, view, cursor);
    cursor = 0;
    screen.queue_open = false;
  }
  // X both opens the overlay (in handle_keys) and closes it here.
  if (keys.pressed(Button::B) || keys.pressed(Button::X)) screen.queue_open = false;
}

}  // namespace

std::string track_id_of(const std::string& uri) {
  const auto colon = uri.rfind(':');
  // For example, "spotify:track:abc" gives "abc".
  return colon == std::string::npos ? uri : uri.substr(colon + 1);
}

void NowPlayingScreen::handle_keys(App& app, const Keys& keys) {
  using C = ipc::Command;
  if (queue_open) {
    handle_queue(app, *this, keys);
    return;
  }
  // Each key acts on its own; a failed write in one of them drops the state for the rest.
  if (keys.pressed(Button::Left)) app.send_command(C{C::Prev{}});
  if (keys.pressed(Button::Right)) app.send_command(C{C::Next{}});
  if (keys.pressed(Button::L2)) app.send_command(C{C::SeekBy{-10000}});
  if (keys.pressed(Button::R2)) app.send_command(C{C::SeekBy{10000}});
  if (keys.pressed(Button::Y)) cycle_play_order(app);
  if (keys.pressed(Button::A)) like_current_track(app);
  if (keys.pressed(Button::X)) {
    // The overlay always opens on row 0.
    queue_cursor = 0;
    queue_open = true;
  }
  if (keys.pressed(Button::B)) app.tab = Tab::Library;
}

void NowPlayingScreen::step_cover(CoverLoader& covers, const std::optional<ipc::State>& state) {
  std::vector<NowPlayingCover> done;
  covers.take_now_playing(done);
  for (auto& c : done) {
    // Decodes for a path no longer asked for are dropped. A decode without thumbnails clears both
    // sizes.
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
  // Two empty optionals compare equal, so having no track twice in a row also returns here.
  if (current == cover_path_asked) return;
  cover_path_asked = current;
  // The old covers are cleared at once, so the view shows its placeholder until the new decode
  // arrives.
  cover_large.reset();
  cover_small.reset();
  if (current) covers.decode_now_playing(*current);
}

void NowPlayingScreen::apply_result(App& app, const PendingBrowse::Like& slot, ipc::BrowseResult::Value result) {
  using R = ipc::BrowseResult;
  // Ok toasts liked or unliked, as the slot says, and an error shows its message; any other result
  // is ignored.
  if (std::holds_alternative<R::Ok>(result)) {
    app.show_toast(slot.liked ? TextId::ToastLiked : TextId::ToastUnliked);
  } else if (auto* error = std::get_if<R::Error>(&result)) {
    app.show_toast(std::move(error->message));
  }
}

}  // namespace quavermix::ui
