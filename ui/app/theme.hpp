// The UI's colours, packed once at start-up in the display's pixel format. Every one is opaque.
#pragma once

#include <array>
#include <cstdint>

#include "ui/fb/surface.hpp"

namespace quavermix::ui {

struct Theme {
  std::uint32_t background;      // whole frame, header band
  std::uint32_t panel;           // mini player, selected rows, query box
  std::uint32_t raised;          // placeholders, keys, overlay panels
  std::uint32_t raised_strong;   // selected queue row, menu entry inside, toast
  std::uint32_t separator;       // lines under the header and above the mini player
  std::uint32_t text;            // main text, selected tab pill, progress fill
  std::uint32_t text_secondary;  // secondary text, status bar, hint texts
  std::uint32_t text_muted;      // chip border, placeholders, notes
  std::uint32_t accent;          // current choices, shuffle and repeat on, charging
  std::uint32_t black;           // text on white or accent, overlay darkening
  std::uint32_t footer;          // footer band, chip inside
  std::uint32_t inactive;        // dim Wi-Fi bars, progress and volume tracks, note icons
  std::uint32_t chip_label;      // chip letters and arrows
  std::array<std::uint32_t, 6> tile_accents;  // Home radio and badge tiles, by item index mod 6

  static Theme packed(const PixelFormat& f);
};

}  // namespace quavermix::ui
