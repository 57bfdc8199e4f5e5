// What every drawing function of the screens works with: the frame, the fonts, the colours and
// the language of this frame.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/app/theme.hpp"
#include "ui/fb/surface.hpp"
#include "ui/text/font_set.hpp"
#include "ui/text/ui_text.hpp"

namespace quavermix::ui {

// Font styles by weight.
inline constexpr std::uint8_t kRegular = 0;
inline constexpr std::uint8_t kSemiBold = 1;
inline constexpr std::uint8_t kBold = 2;

struct Painter {
  Surface& surface;
  FontSet& fonts;
  const Theme& theme;
  Lang lang;

  std::string_view text(TextId id) const { return ui_text(lang, id); }
};

}  // namespace quavermix::ui
