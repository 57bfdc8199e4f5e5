// The fixture of the drawing tests: an App harness, the real fonts (loaded once; without
// res/fonts the cases skip), a 1280 × 720 surface and a few ways to look at it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string_view>

#include "ui/app/app_view.hpp"
#include "ui/app/painter.hpp"
#include "ui/app/tests/app_harness.hpp"

namespace quavermix::ui::apptest {

// The fonts are loaded once for all cases; without res/fonts (scripts/setup) the cases skip.
inline FontSet* shared_fonts() {
  static std::optional<FontSet> fonts = [] {
    std::ostringstream warnings;
    auto loaded = FontSet::load(QUAVERMIX_SOURCE_DIR "/res/fonts", warnings);
    return loaded.ok() ? std::optional<FontSet>(std::move(loaded).value()) : std::nullopt;
  }();
  return fonts ? &*fonts : nullptr;
}

struct View : ::testing::Test {
  Harness h;
  Theme theme = Theme::packed(kFormatRgb);
  Surface surface{1280, 720};
  std::optional<AppView> view;

  void SetUp() override {
    if (!shared_fonts()) GTEST_SKIP() << "no fonts in res/fonts (run scripts/setup)";
    view.emplace(*shared_fonts(), theme);
  }
  void ready(ipc::State s = apptest::ready_state()) {
    h.connect(std::move(s));
    h.answer_home();
  }
  void render() { view->render(h.app, surface); }
  std::uint32_t at(int x, int y) const { return surface.at(static_cast<std::size_t>(x), static_cast<std::size_t>(y)); }
  std::int32_t width(std::string_view text, std::uint16_t size, std::uint8_t style) {
    return shared_fonts()->text_width(text, size, style);
  }
  // A frame of background only, to draw the expected picture of a part into.
  Surface blank() const {
    Surface s(1280, 720);
    s.fill_rect(0, 0, 1280, 720, theme.background);
    return s;
  }
  Painter painter(Surface& s) { return Painter{s, *shared_fonts(), theme, h.app.lang}; }
  // Whether the rendered frame equals `expected` in the rectangle [x0, x1) × [y0, y1).
  bool same(const Surface& expected, int x0, int y0, int x1, int y1) const {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (at(x, y) != expected.at(static_cast<std::size_t>(x), static_cast<std::size_t>(y))) return false;
      }
    }
    return true;
  }
  // Whether anything but `colour` lies in the rectangle.
  bool ink(int x0, int y0, int x1, int y1, std::uint32_t colour) const {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (at(x, y) != colour) return true;
      }
    }
    return false;
  }
  ipc::State with_track(std::uint32_t duration, std::uint32_t position) {
    auto s = apptest::ready_state();
    s.track = apptest::track("spotify:track:1");
    s.track->duration_ms = duration;
    s.position_ms = position;
    s.position_stamp_ms = h.clock.wall;
    return s;
  }
};

}  // namespace quavermix::ui::apptest
