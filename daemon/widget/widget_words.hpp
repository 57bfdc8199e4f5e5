// The event loop's handling of the widget's key words on its 100 ms tick: every word waiting
// in the channel is applied in order (focus, buttons, opening the app), and the widget is
// drawn once afterwards when any of them asked for it. The loop lends what the buttons need.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/channel.hpp"
#include "daemon/base/state_watch.hpp"
#include "daemon/widget/home_widget.hpp"
#include "daemon/widget/open_app.hpp"
#include "ipc/messages.hpp"

namespace quavermix::daemon {

struct WidgetPeers {
  StateWatch& state;
  bool engine_running = false;
  // Queues the engine commands for one playback command, decided from the snapshot given.
  std::function<void(const ipc::Command&, const ipc::State&)> send_command;
  // Starts saving the track with this id to the library; empty without a Web API client.
  std::function<void(std::string)> like_track;
  OpenAppContext open_app;
};

// The play-order cycle: sequence, shuffle, repeat context, repeat track, sequence.
std::vector<ipc::Command> play_order_commands(const ipc::State& state);

// Drains `words` without waiting. True when the widget was drawn.
bool apply_widget_words(HomeWidget& widget, Receiver<std::string>& words, WidgetPeers& peers);

}  // namespace quavermix::daemon
