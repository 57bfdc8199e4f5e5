// Rasterised glyphs by (character, font used, style asked for, pixel size). Entries are added
// on first use and kept for the whole run, so each glyph is rasterised once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "ui/text/font.hpp"

namespace quavermix::ui {

struct GlyphKey {
  std::uint32_t ch = 0;
  std::uint8_t font = 0;   // 0-2 a main font, 3 + i fallback font i
  std::uint8_t style = 0;  // the style that was asked for
  std::uint16_t size = 0;
  bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
  std::size_t operator()(const GlyphKey& k) const noexcept {
    std::uint64_t v = std::uint64_t{k.ch} << 32 | std::uint64_t{k.font} << 24 | std::uint64_t{k.style} << 16 | k.size;
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    return static_cast<std::size_t>(v);
  }
};

using CachedGlyph = GlyphRaster;
using GlyphCache = std::unordered_map<GlyphKey, CachedGlyph, GlyphKeyHash>;

}  // namespace quavermix::ui
