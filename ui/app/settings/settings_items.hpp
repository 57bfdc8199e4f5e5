// The Settings list: every choice the user can make there, rebuilt each frame from the newest
// player state (the outputs come and go with it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ipc/messages.hpp"
#include "ui/text/ui_text.hpp"

namespace quavermix::ui {

enum class SettingGroup : std::uint8_t { Output, Quality, SleepTimer, Language };

struct SettingItem {
  struct OutputDevice {
    std::optional<std::string> id;  // none: automatic choice
    bool operator==(const OutputDevice&) const = default;
  };
  struct Quality {
    ipc::Quality quality;
    bool operator==(const Quality&) const = default;
  };
  struct SleepTimer {
    std::optional<std::uint32_t> minutes;  // none: off
    bool operator==(const SleepTimer&) const = default;
  };
  struct Language {
    Lang lang;
    bool operator==(const Language&) const = default;
  };
  using Value = std::variant<OutputDevice, Quality, SleepTimer, Language>;

  Value value;
  SettingGroup group() const { return static_cast<SettingGroup>(value.index()); }
  bool operator==(const SettingItem&) const = default;
};

// Automatic, each listed output, the three qualities, off and 15/30/45/60 minutes, then the two
// languages: 11 items without outputs.
std::vector<SettingItem> settings_items(const std::optional<ipc::State>& state);

}  // namespace quavermix::ui
