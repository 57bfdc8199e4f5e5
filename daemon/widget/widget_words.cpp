/*
 * Turns the widget's key words into actions. apply_widget_words drains the channel and lets
 * handle_widget_key classify each word. The result either presses a button through the lent peers,
 * opens the app when nothing can play, or only marks a redraw. press maps each button to commands
 * sent with the same snapshot, and the play-order button steps through play_order_commands' cycle.
 */
#include "daemon/widget/widget_words.hpp"

#include "daemon/widget/widget_frame.hpp"
#include "daemon/widget/widget_keys.hpp"

namespace quavermix::daemon {
namespace {

constexpr std::string_view kTrackPrefix = "spotify:track:";

void press(HomeWidget& widget, WidgetKeyResult button, const ipc::State& snap, WidgetPeers& peers) {
  using C = ipc::Command;
  auto send = [&](C::Value v) {
    // Without a send_command callback, button presses send nothing.
    if (peers.send_command) peers.send_command(C{std::move(v)}, snap);
  };
  switch (button) {
    case WidgetKeyResult::PlayOrder:
      for (ipc::Command& c : play_order_commands(snap)) send(std::move(c.value));
      break;
    case WidgetKeyResult::Previous: send(C::Prev{}); break;
    case WidgetKeyResult::PlayPause:
      send(C::PlayPause{});
      // A play/pause press also clears paused_for_game in the shared state.
      peers.state.modify([](ipc::State& st) { st.paused_for_game = false; });
      break;
    case WidgetKeyResult::Next: send(C::Next{}); break;
    // The remaining result is the like button. snap.track is dereferenced safely here because
    // press is only called when can_play holds, which requires a track.
    default: {
      const std::string& uri = snap.track->uri;
      if (!peers.like_track || !uri.starts_with(kTrackPrefix)) break;
      // Example: "spotify:track:abc" sends the id "abc".
      peers.like_track(uri.substr(kTrackPrefix.size()));
      widget.liked_uri = uri;  // shown at once, whatever the save's outcome
      break;
    }
  }
}

}  // namespace

std::vector<ipc::Command> play_order_commands(const ipc::State& state) {
  using C = ipc::Command;
  // Shuffle on moves to the third step: shuffle off, repeat context.
  if (state.shuffle) return {C{C::SetShuffle{false}}, C{C::SetRepeat{ipc::RepeatMode::Context}}};
  switch (state.repeat) {
    case ipc::RepeatMode::Off: return {C{C::SetShuffle{true}}};
    case ipc::RepeatMode::Context: return {C{C::SetRepeat{ipc::RepeatMode::Track}}};
    case ipc::RepeatMode::Track: break;
  }
  // Repeat track, the last step, returns to plain sequence.
  return {C{C::SetRepeat{ipc::RepeatMode::Off}}};
}

bool apply_widget_words(HomeWidget& widget, Receiver<std::string>& words, WidgetPeers& peers) {
  bool redraw = false;
  // word is reset each round, and the loop stops at the first status other than Value.
  for (std::optional<std::string> word; words.try_recv(word) == RecvStatus::Value; word.reset()) {
    // A fresh snapshot per word lets a word see what earlier words changed, such as a cleared
    // paused_for_game.
    const ipc::State snap = peers.state.snapshot();
    const WidgetKeyResult r = handle_widget_key(widget, *word);
    const bool can_play = peers.engine_running && snap.track.has_value();
    switch (r) {
      case WidgetKeyResult::Ignored: break;
      case WidgetKeyResult::Redraw: redraw = true; break;
      case WidgetKeyResult::FocusGained:
        // Focus with nothing playable opens the app; with a track, focus only redraws.
        if (!can_play) open_app(widget, peers.open_app);
        redraw = true;
        break;
      default:
        if (can_play)
          press(widget, r, snap, peers);
        else
          open_app(widget, peers.open_app);
        redraw = true;
        break;
    }
  }
  // However many words asked for a redraw, the widget is drawn once.
  if (redraw) draw_widget(widget, peers.state);
  return redraw;
}

}  // namespace quavermix::daemon
