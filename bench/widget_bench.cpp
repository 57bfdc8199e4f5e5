// The HOME widget's 500 ms tick with the real fonts: one changed frame drawn and written to a
// canvas file, and one unchanged tick (drawn and compared, nothing written), each beside one
// 540 x 260 x 4 memcpy. "memcpys" is the figure divided by the memcpy measured in this run;
// an unchanged tick should stay at or below 20.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "daemon/widget/home_widget.hpp"
#include "daemon/widget/widget_frame.hpp"

namespace quavermix::daemon {
namespace {

// Measures one copy of kCanvasBytes once per process, on the first call, so every "memcpys"
// counter in a run divides by the same figure.
double memcpy_ns() {
  static const double ns = [] {
    std::vector<std::uint8_t> src(kCanvasBytes, 48), dst(kCanvasBytes);
    constexpr int kRounds = 2000;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
      // Changes one source byte each round so no two copies carry the same data; together with
      // DoNotOptimize and ClobberMemory this keeps the compiler from dropping or merging the 2000
      // copies.
      src[static_cast<std::size_t>(i) % kCanvasBytes] = static_cast<std::uint8_t>(i);
      std::memcpy(dst.data(), src.data(), kCanvasBytes);
      benchmark::DoNotOptimize(dst.data());
      benchmark::ClobberMemory();
    }
    // The mean time of one round in nanoseconds, including the one-byte store.
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / kRounds;
  }();
  return ns;
}

// A square icon with a soft edge, like the stock skins.
WidgetImage icon(std::uint8_t shade) {
  // Builds 48 x 48 RGBA pixels, four bytes each, row by row.
  WidgetImage img;
  img.width = img.height = 48;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      // The outer two pixels on each side (x or y of 0, 1, 46 or 47) get alpha 90; every other
      // pixel is opaque.
      const bool edge = x < 2 || y < 2 || x > 45 || y > 45;
      img.pixels.insert(img.pixels.end(), {shade, shade, shade, static_cast<std::uint8_t>(edge ? 90 : 255)});
    }
  return img;
}

// Holds a widget prepared once with fonts, skins, a cover and a canvas file, plus the player state
// it draws, so the timed loops only draw.
struct Bench {
  HomeWidget widget;
  ipc::State state;
  // The process id in the name keeps two runs at once from sharing one canvas file.
  std::string file = "/tmp/quavermix-widget-bench-" + std::to_string(::getpid());

  Bench() {
    const std::string res = std::string(QUAVERMIX_SOURCE_DIR) + "/res";
    widget.text.font_regular = load_font(res, "BeVietnamPro-Regular.ttf");
    widget.text.font_bold = load_font(res, "BeVietnamPro-Bold.ttf");
    // Missing fonts only print this line; construction goes on with the fonts unset.
    if (!widget.text.font_regular || !widget.text.font_bold) std::fprintf(stderr, "fonts missing (run scripts/setup)\n");
    WidgetImage bg;
    bg.width = 540;
    bg.height = 260;
    for (int y = 0; y < 260; ++y)
      for (int x = 0; x < 540; ++x) {
        // Transparent 12 x 12 squares at the four corners: columns 0 to 11 and 528 to 539, rows 0
        // to 11 and 248 to 259.
        const bool corner = (x < 12 || x > 527) && (y < 12 || y > 247);
        bg.pixels.insert(bg.pixels.end(), {30, 30, 34, static_cast<std::uint8_t>(corner ? 0 : 235)});
      }
    widget.background = std::move(bg);
    // Six names times two suffixes make 12 skins; v[1] is the letter after the dash, so "-f" icons
    // get shade 250 and "-n" icons 160.
    for (const char* base : {"btn-sequence", "btn-prev", "btn-play", "btn-pause", "ic-next", "btn-add-favorite"})
      for (const char* v : {"-n", "-f"}) widget.skins.emplace(std::string(base) + v, icon(v[1] == 'f' ? 250 : 160));
    WidgetImage cover;
    cover.width = cover.height = 96;
    for (int i = 0; i < 96 * 96; ++i) cover.pixels.insert(cover.pixels.end(), {200, 90, 40, 255});
    // The cached path is the same as the track's cover path set below.
    widget.cover_cache = CoverCache{"/cache/covers/x.jpg", std::move(cover)};
    widget.canvas_fd = UniqueFd(::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    widget.focused = true;
    // A long title and an artist list, both with letters outside ASCII; the track lasts 215 s and
    // sits at 61 s.
    state.track = ipc::Track{"spotify:track:1", "Một bài hát có tên khá dài để phải cắt bớt", "Ca sĩ, Ca sĩ khách mời", "",
                             215'000, "/cache/covers/x.jpg", false};
    state.position_ms = 61'000;
    draw_widget(widget, state, 0);  // glyphs rasterised, backdrop made, first frame written
  }
  // Removes the canvas file the constructor created.
  ~Bench() { ::unlink(file.c_str()); }
};

void report(benchmark::State& st, std::chrono::steady_clock::duration elapsed) {
  // Mean time per iteration in nanoseconds, from the manual clock.
  const double per = std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(st.iterations());
  // For example 2,000,000 ns over 100 iterations is 20,000 ns each; with a 1,000 ns copy the
  // counter reads 20.
  st.counters["memcpys"] = per / memcpy_ns();
}

void BM_WidgetChangedFrame(benchmark::State& st) {
  Bench b;
  std::uint32_t second = 61;
  // Started after Bench is built, so loading fonts and the first frame are not counted.
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : st) {
    // Starts at 62 s and adds one second each iteration, so no frame matches the one before it.
    b.state.position_ms = ++second * 1000;  // a new elapsed time every frame
    draw_widget(b.widget, b.state, 0);
    benchmark::DoNotOptimize(b.widget.last_written.data());
  }
  report(st, std::chrono::steady_clock::now() - t0);
  // Checked after the loop, so the timing is reported even when a write failed.
  if (b.widget.write_failures != 0) st.SkipWithError("canvas writes failed");
}
BENCHMARK(BM_WidgetChangedFrame)->Unit(benchmark::kMicrosecond);

void BM_WidgetUnchangedTick(benchmark::State& st) {
  Bench b;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : st) {
    // The state never changes after the constructor's draw, so each call takes the unchanged path.
    draw_widget(b.widget, b.state, 0);
    benchmark::DoNotOptimize(b.widget.canvas.data());
  }
  report(st, std::chrono::steady_clock::now() - t0);
}
BENCHMARK(BM_WidgetUnchangedTick)->Unit(benchmark::kMicrosecond);

// The copy on its own, timed by the framework, as a reference beside the two widget figures.
void BM_CanvasMemcpy(benchmark::State& st) {
  std::vector<std::uint8_t> src(kCanvasBytes, 48), dst(kCanvasBytes);
  for (auto _ : st) {
    std::memcpy(dst.data(), src.data(), kCanvasBytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CanvasMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quavermix::daemon

BENCHMARK_MAIN();
