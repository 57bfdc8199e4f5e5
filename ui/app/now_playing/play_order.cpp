/*
 * Maps the daemon's current shuffle and repeat values to the commands for the next play-order
 * step, and to the order that step becomes. Shuffle is turned off on the way to repeat all and on
 * the way to off.
 */
#include "ui/app/now_playing/play_order.hpp"

namespace quavermix::ui {

PlayOrderStep next_play_order(bool shuffle, ipc::RepeatMode repeat) {
  using C = ipc::Command;
  using R = ipc::RepeatMode;
  switch (repeat) {
    case R::Off:
      if (!shuffle) return {{C{C::SetShuffle{true}}}, PlayOrder::Shuffle};
      return {{C{C::SetShuffle{false}}, C{C::SetRepeat{R::Context}}}, PlayOrder::RepeatAll};
    // Shuffle is left as it is here, so shuffle on with repeat Context still steps to repeat one.
    case R::Context:
      return {{C{C::SetRepeat{R::Track}}}, PlayOrder::RepeatOne};
    case R::Track:
      break;
  }
  // Reached from Track and from any other repeat value; both settings are reset whatever shuffle
  // was.
  return {{C{C::SetShuffle{false}}, C{C::SetRepeat{R::Off}}}, PlayOrder::Off};
}

}  // namespace quavermix::ui
