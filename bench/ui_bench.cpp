// A full UI frame's presentation against the cost of one plain copy of the frame: the back-ends
// are meant to add next to nothing to the memcpy they must do anyway.
#include <benchmark/benchmark.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "ui/platform/display.hpp"
#include "ui/platform/placeholder_app.hpp"
#include "ui/platform/tests/fake_kernel.hpp"
#include "ui/shot/png_writer.hpp"

namespace quavermix::ui {
namespace {

constexpr std::size_t kW = 1280, kH = 720;

std::ostringstream sink;
const Console quiet{&sink, &sink};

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

}  // namespace
}  // namespace quavermix::ui
