// The play-order cycle of the Now playing Y key: off → shuffle → repeat all → repeat one → off,
// read from the daemon's current shuffle and repeat values.
#pragma once

#include <vector>

#include "ipc/messages.hpp"

namespace quavermix::ui {

enum class PlayOrder { Shuffle, RepeatAll, RepeatOne, Off };

struct PlayOrderStep {
  std::vector<ipc::Command> commands;  // sent in this order
  PlayOrder becomes;                    // names the toast
};

PlayOrderStep next_play_order(bool shuffle, ipc::RepeatMode repeat);

}  // namespace quavermix::ui
