// A text-heavy 1280x720 UI frame (list rows, tab bar, footer hints, wrapped paragraph) drawn
// with the real fonts, beside one full-frame memcpy as the baseline.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "ui/fb/icons.hpp"
#include "ui/fb/surface.hpp"
#include "ui/text/font_set.hpp"
#include "ui/text/ui_text.hpp"

namespace quavermix::ui {
namespace {

constexpr std::size_t kWidth = 1280, kHeight = 720;

FontSet& fonts() {
  // Loaded once on first call. The process exits if the fonts cannot be loaded, because none of
  // the frame can be drawn without them.
  static FontSet set = [] {
    auto loaded = FontSet::load(std::string(QUAVERMIX_SOURCE_DIR) + "/res/fonts", std::cerr);
    if (!loaded) {
      std::cerr << "fonts: " << loaded.error() << " (run scripts/setup)\n";
      std::exit(1);
    }
    return std::move(loaded).value();
  }();
  return set;
}

void draw_frame(Surface& s, FontSet& f) {
  const std::uint32_t bg = kFormatRgb.pack(0x12, 0x12, 0x12), panel = kFormatRgb.pack(0x18, 0x18, 0x18);
  const std::uint32_t text = kFormatRgb.pack(0xFF, 0xFF, 0xFF), secondary = kFormatRgb.pack(0xB3, 0xB3, 0xB3);
  s.fill_rect(0, 0, kWidth, kHeight, bg);
  std::int32_t x = 64;
  for (int tab = 0; tab < 5; ++tab) {
    // Casts 0 to 4 to TextId, taking the first five ids as tab labels.
    auto label = ui_text(Lang::Vi, static_cast<TextId>(tab));
    // Tab 1 is the selected one: style 1, a pill behind it, and black text. The 32 adds 16 px of
    // padding on each side, matching x + 16.
    const std::int32_t w = f.text_width(label, 15, tab == 1 ? 1 : 0) + 32;
    if (tab == 1) s.fill_round_rect(x, 11, w, 34, 17, text);
    f.draw_text(s, label, x + 16, 17, 15, tab == 1 ? 1 : 0, tab == 1 ? 0xFF000000 : secondary);
    x += w + 8;
  }
  f.draw_text_right(s, "07:07", 1256, 18, 15, 0, secondary);
  for (int row = 0; row < 8; ++row) {
    // Eight rows 64 px apart, from y=120 to 120+7*64=568. Row 2 has the highlight panel.
    const std::int32_t y = 120 + 64 * row;
    if (row == 2) s.fill_round_rect(24, y, 1232, 56, 8, panel);
    s.fill_round_rect(40, y + 8, 48, 48, 6, panel);
    draw_music_note_icon(s, 64, y + 32, 16, secondary);
    f.draw_text_fit(s, "Bài hát số " + std::to_string(row) + " – Một tiêu đề khá dài để cắt bớt", 104, y + 12, 16, 1,
                    text, 1080);
    f.draw_text_fit(s, "Nghệ sĩ Việt Nam, Ca sĩ khách mời · Album đầu tay (2024)", 104, y + 36, 13, 0, secondary, 1080);
  }
  std::int32_t ly = 190;
  // Wraps to 560 px and steps 26 px per line from y=190.
  for (const auto& line : f.wrap_words(ui_text(Lang::Vi, TextId::ConnectIntro), 560)) {
    f.draw_text(s, line, 680, ly, 17, 0, secondary);
    ly += 26;
  }
  s.fill_rect(0, 680, kWidth, 40, 0xFF0A0A0A);
  x = 24;
  for (TextId id : {TextId::HintSelect, TextId::HintOpenPlay, TextId::HintLike, TextId::HintSwitchCategory,
                    TextId::HintBack, TextId::HintPlayPause, TextId::HintMenu}) {
    s.fill_round_rect(x, 689, 22, 22, 11, secondary);
    f.draw_text_centred(s, "A", x + 11, 692, 11, 2, text);
    x += 29;
    // draw_text returns the width it drew. Together with the 29 px badge step and 22 px gap, this
    // places the next hint.
    x += f.draw_text(s, ui_text(Lang::Vi, id), x, 691, 13, 0, secondary) + 22;
  }
}

void BM_TextHeavyFrame(benchmark::State& state) {
  Surface s(kWidth, kHeight);
  FontSet& f = fonts();
  draw_frame(s, f);  // glyphs are rasterised once, then come from the cache
  for (auto _ : state) {
    draw_frame(s, f);
    benchmark::DoNotOptimize(s.pixels.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TextHeavyFrame)->Unit(benchmark::kMicrosecond);

void BM_FullFrameMemcpy(benchmark::State& state) {
  // 1280 × 720 pixels × 4 bytes, so each copy is 3,686,400 bytes.
  std::vector<std::uint32_t> src(kWidth * kHeight, 0xFF121212), dst(kWidth * kHeight);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * 4);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FullFrameMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quavermix::ui

BENCHMARK_MAIN();
