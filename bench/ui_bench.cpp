// A full UI frame's presentation against the cost of one plain copy of the frame: the back-ends
// are meant to add next to nothing to the memcpy they must do anyway. The busiest Home frame
// (eleven rows of every tile style, a loaded cover on every tile in view, long names) is drawn
// beside the same copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "ui/app/app.hpp"
#include "ui/app/app_view.hpp"
#include "ui/platform/display.hpp"
#include "ui/platform/placeholder_app.hpp"
#include "ui/platform/tests/fake_kernel.hpp"
#include "ui/shot/png_writer.hpp"

namespace quavermix::ui {
namespace {

constexpr std::size_t kW = 1280, kH = 720;

std::ostringstream sink;
const Console quiet{&sink, &sink};

class StillClock final : public AppClock {
 public:
  TimePoint now() const override { return TimePoint{} + std::chrono::hours(1); }
  std::uint64_t wall_ms() const override { return 1'700'000'000'000; }
  std::tm local_time() const override {
    std::tm t{};
    t.tm_hour = 9;
    return t;
  }
};

// Never connects: the frame is drawn from a state put in place.
class NoConnector final : public Connector {
 public:
  Receiver<ConnectOutcome> start_attempt() override {
    auto [tx, rx] = make_channel<ConnectOutcome>();
    tx.send(Error{"benchmark"});
    return std::move(rx);
  }
};

void BM_Baseline_Memcpy1280x720x4(benchmark::State& state) {
  std::vector<std::uint32_t> src(kW * kH, 0xFF123456u), dst(kW * kH);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kW * kH * 4);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_Baseline_Memcpy1280x720x4);

void present_loop(benchmark::State& state, testing::FakeKernel& kernel, Display& display) {
  Surface surface(kW, kH);
  for (auto _ : state) {
    display.present(surface);
    benchmark::ClobberMemory();
    kernel.fb.pans.clear();
    kernel.drm.flip_fbs.clear();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kW * kH * 4);
}

// Padding 0: rows match, one block copy; otherwise one copy per row.
void BM_Present_Framebuffer(benchmark::State& state) {
  testing::FakeKernel kernel;
  kernel.fb = testing::make_fb(kW, kH);
  auto padding = static_cast<std::uint32_t>(state.range(0));
  kernel.fb.fix.line_length = kW * 4 + padding;
  kernel.fb.fix.smem_len = kernel.fb.fix.line_length * kH * 2;
  kernel.fb.memory.assign(kernel.fb.fix.smem_len, 0);
  auto fb = FbDisplay::open(kernel, "/dev/fb0", quiet);
  if (!fb) return state.SkipWithError(fb.error().c_str());
  Display display(std::move(*fb));
  present_loop(state, kernel, display);
}
BENCHMARK(BM_Present_Framebuffer)->Arg(0)->Arg(64);

void BM_Present_Drm(benchmark::State& state) {
  testing::FakeKernel kernel;
  kernel.drm.crtcs = {{10}};
  kernel.drm.encoders = {{20, 10, 1}};
  kernel.drm.connectors = {{30, 1, {testing::make_mode(kW, kH, 60)}, 20, {20}}};
  auto drm = DrmDisplay::open(kernel, "/dev/dri/card0", quiet);
  if (!drm) return state.SkipWithError(drm.error().c_str());
  Display display(std::move(*drm));
  present_loop(state, kernel, display);
}
BENCHMARK(BM_Present_Drm);

// A whole frame of the placeholder screen: clear to the background, then present.
void BM_Frame_RenderAndPresentFramebuffer(benchmark::State& state) {
  testing::FakeKernel kernel;
  kernel.fb = testing::make_fb(kW, kH);
  auto fb = FbDisplay::open(kernel, "/dev/fb0", quiet);
  if (!fb) return state.SkipWithError(fb.error().c_str());
  Display display(std::move(*fb));
  PlaceholderApp app(AppStartup{{}, kFormatXrgb, false, {}, {}});
  Surface surface(kW, kH);
  for (auto _ : state) {
    app.render(surface);
    display.present(surface);
    benchmark::ClobberMemory();
    kernel.fb.pans.clear();
  }
}
BENCHMARK(BM_Frame_RenderAndPresentFramebuffer);

void BM_Screenshot_EncodePng(benchmark::State& state) {
  Surface surface(kW, kH);
  for (auto _ : state) benchmark::DoNotOptimize(encode_png(surface, kFormatXrgb));
}
BENCHMARK(BM_Screenshot_EncodePng)->Unit(benchmark::kMillisecond);

void BM_Frame_BusiestHome(benchmark::State& state) {
  std::ostringstream warnings;
  auto fonts = FontSet::load(QUAVERMIX_SOURCE_DIR "/res/fonts", warnings);
  if (!fonts) return state.SkipWithError("no fonts in res/fonts (run scripts/setup)");
  StillClock clock;
  NoConnector connector;
  NoCoverLoader covers;
  App app({clock, connector, covers}, {{"/nonexistent", "/nonexistent"}, "/nonexistent"}, Lang::Vi, {});
  ipc::State ready;
  ready.phase = ipc::Phase::Ready;
  ready.device_name = "TrimUI Smart Pro S";
  ready.output = "Loa";
  ready.track = ipc::Track{"spotify:track:now", "Một bài hát có tên khá dài", "Ca sĩ", "Album", 200000, std::nullopt,
                           false};
  app.state = ready;
  const ipc::HomeSectionKind kinds[] = {ipc::HomeSectionKind::ArtistRadio, ipc::HomeSectionKind::BestOf,
                                        ipc::HomeSectionKind::TopArtists};
  ipc::HomeFeed feed{"Nguyễn Văn An", {}};
  Thumbnail cover{150, 150, std::vector<std::uint32_t>(150 * 150, 0xFF336699u)};
  for (int n = 0; n < 11; ++n) {
    ipc::HomeSection s{kinds[n % 3], {}, std::nullopt};
    for (int i = 0; i < 20; ++i) {
      const std::string id = std::to_string(n) + "-" + std::to_string(i);
      const std::string url = "http://c/" + id;
      s.items.push_back({id, "spotify:artist:" + id, "Một cái tên rất dài cho ô số " + id,
                         "Phụ đề cũng dài không kém " + id, url});
      if (app.tile_covers.size() < CoverCache::kMaxEntries) {
        app.tile_covers.insert_pending(url);
        app.tile_covers.store(url, cover);
      }
    }
    feed.sections.push_back(std::move(s));
  }
  // Row 4 selected: rows 2 to 4 are in view; put their covers in the cache last so they stay.
  app.home.feed = feed;
  app.home.row = 4;
  app.home.columns.assign(11, 6);
  for (std::size_t n = 2; n <= 4; ++n) {
    for (const auto& item : feed.sections[n].items) {
      if (!app.tile_covers.get(*item.cover_url)) {
        app.tile_covers.insert_pending(*item.cover_url);
        app.tile_covers.store(*item.cover_url, cover);
      }
    }
  }
  AppView view(*fonts, Theme::packed(kFormatRgb));
  Surface surface(kW, kH);
  view.render(app, surface);  // glyphs rasterised once, as after the first frame
  for (auto _ : state) {
    view.render(app, surface);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Frame_BusiestHome)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quavermix::ui
