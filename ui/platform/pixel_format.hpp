// How a colour is packed into one 32-bit pixel of the display. The back-end fixes it at start-up;
// everything drawn afterwards is packed this way, so presenting is a plain copy. The type itself
// is the drawing code's.
#pragma once

#include "ui/fb/surface.hpp"

namespace quavermix::ui {

// Red in bits 16-23, blue in bits 0-7: DRM, headless, and most framebuffers.
inline constexpr PixelFormat kFormatXrgb = kFormatRgb;
// Red in bits 0-7, blue in bits 16-23: framebuffers that say so.
inline constexpr PixelFormat kFormatXbgr = kFormatBgr;

}  // namespace quavermix::ui
