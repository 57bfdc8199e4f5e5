// The Settings tab: the cursor in the list of outputs, qualities, sleep timers and languages;
// A applies the item under it.
#pragma once

#include <cstddef>

#include "ui/app/keys.hpp"

namespace quavermix::ui {

class App;

struct SettingsScreen {
  // Not clamped when the output list shrinks; out of range it applies nothing.
  std::size_t cursor = 0;

  void handle_keys(App& app, const Keys& keys);
};

}  // namespace quavermix::ui
