// Cover decoding in the UI: a 640 x 640 and a 1280 x 1280 JPEG decoded and scaled to the
// now-playing pair (380 and 48) and to a tile (150), each beside a plain full decode of the same
// bytes in the same run. "vs_decode" is the figure divided by that decode; the scaling should
// add at most 30 % (1.30).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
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

double decode_ns(std::uint32_t side) {
  static std::map<std::uint32_t, double> measured;
  auto it = measured.find(side);
  if (it != measured.end()) return it->second;
  const std::string& bytes = cover_jpeg(side);
  constexpr int kRounds = 20;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    auto img = decode_jpeg_rgb(bytes);
    benchmark::DoNotOptimize(img);
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / kRounds;
  return measured[side] = ns;
}

// Time per iteration over the plain decode: (iterations x decode) as a rate, inverted.
void report(benchmark::State& state, std::uint32_t side) {
  state.counters["vs_decode"] = benchmark::Counter(static_cast<double>(state.iterations()) * decode_ns(side) * 1e-9,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Decode(benchmark::State& state) {
  const auto side = static_cast<std::uint32_t>(state.range(0));
  const std::string& bytes = cover_jpeg(side);
  decode_ns(side);
  for (auto _ : state) {
    auto img = decode_jpeg_rgb(bytes);
    benchmark::DoNotOptimize(img);
  }
  report(state, side);
}

void BM_DecodeNowPlaying(benchmark::State& state) {
  const auto side = static_cast<std::uint32_t>(state.range(0));
  const std::string& bytes = cover_jpeg(side);
  decode_ns(side);
  for (auto _ : state) {
    auto img = decode_jpeg_rgb(bytes);
    auto large = crop_scale_square(img->rgb.data(), img->width, img->height, kNowPlayingCoverSide, kFormatRgb);
    auto small = crop_scale_square(img->rgb.data(), img->width, img->height, kMiniCoverSide, kFormatRgb);
    benchmark::DoNotOptimize(large.pixels.data());
    benchmark::DoNotOptimize(small.pixels.data());
  }
  report(state, side);
}

void BM_DecodeTile(benchmark::State& state) {
  const auto side = static_cast<std::uint32_t>(state.range(0));
  const std::string& bytes = cover_jpeg(side);
  decode_ns(side);
  for (auto _ : state) {
    auto img = decode_jpeg_rgb(bytes);
    auto tile = crop_scale_square(img->rgb.data(), img->width, img->height, kTileCoverSide, kFormatRgb);
    benchmark::DoNotOptimize(tile.pixels.data());
  }
  report(state, side);
}

BENCHMARK(BM_Decode)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeNowPlaying)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTile)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quavermix::ui
