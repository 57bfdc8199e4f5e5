// Cover decoding in the UI: a 640 x 640 and a 1280 x 1280 JPEG decoded and scaled to the
// now-playing pair (380 and 48) and to a tile (150), each beside a plain full decode of the same
// bytes in the same run. "scale_vs_decode" is the time of the scaling over the time of the decode
// it followed; the goal is at most 0.30.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "common/jpeg_rgb.hpp"
#include "testing/support/jpeg_fixture.hpp"
#include "ui/cover/crop_scale.hpp"

namespace quavermix::ui {
namespace {

// Something like artwork: smooth gradients with fine detail, so the entropy data is realistic.
const std::string& cover_jpeg(std::uint32_t side) {
  static std::map<std::uint32_t, std::string> made;
  auto& bytes = made[side];
  if (bytes.empty()) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(std::size_t{side} * side * 3);
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < side; ++y)
      for (std::uint32_t x = 0; x < side; ++x) {
        noise = noise * 1103515245u + 12345u;
        const auto n = static_cast<std::uint8_t>(noise >> 27);
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x * 255 / side + n), static_cast<std::uint8_t>(y * 255 / side),
                               static_cast<std::uint8_t>((x ^ y) + n)});
      }
    bytes = testing::make_jpeg(side, side, rgb);
  }
  return bytes;
}

using Clock = std::chrono::steady_clock;

// The plain full decode of the same bytes: the baseline.
void BM_Decode(benchmark::State& state) {
  const std::string& bytes = cover_jpeg(static_cast<std::uint32_t>(state.range(0)));
  for (auto _ : state) {
    auto img = decode_jpeg_rgb(bytes);
    benchmark::DoNotOptimize(img);
  }
}

// Decode, then the thumbnails `sides`; the decode and the scaling are timed apart in the same
// iterations, so "scale_vs_decode" (scaling time over decoding time) does not drift with the
// load of a shared machine.
void decode_and_scale(benchmark::State& state, std::initializer_list<std::uint32_t> sides) {
  const std::string& bytes = cover_jpeg(static_cast<std::uint32_t>(state.range(0)));
  Clock::duration decoding{}, scaling{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto img = decode_jpeg_rgb(bytes);
    const auto t1 = Clock::now();
    for (const std::uint32_t n : sides) {
      auto thumb = crop_scale_square(img->rgb.data(), img->width, img->height, n, kFormatRgb);
      benchmark::DoNotOptimize(thumb.pixels.data());
    }
    const auto t2 = Clock::now();
    decoding += t1 - t0;
    scaling += t2 - t1;
  }
  state.counters["scale_vs_decode"] =
      decoding.count() ? static_cast<double>(scaling.count()) / static_cast<double>(decoding.count()) : 0.0;
}

void BM_DecodeNowPlaying(benchmark::State& state) { decode_and_scale(state, {kNowPlayingCoverSide, kMiniCoverSide}); }
void BM_DecodeTile(benchmark::State& state) { decode_and_scale(state, {kTileCoverSide}); }

BENCHMARK(BM_Decode)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeNowPlaying)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTile)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quavermix::ui
