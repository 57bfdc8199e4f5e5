// IPC line encode and decode beside plain Boost.JSON on the same data.
#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include "ipc/codec.hpp"

namespace {

using namespace quavermix::ipc;

State big_state() {
  State s;
  s.phase = Phase::Ready;
  s.device_name = "TrimUI Smart Pro S";
  s.track = Track{"spotify:track:4uLU6hMCjMI75M1A2tKUQC", "Một bài hát", "Ca sĩ A, Ca sĩ B", "Album", 213000,
                  "cache/covers/0123456789abcdef0123456789abcdef01234567.jpg", false};
  s.playing = true;
  s.volume = 60;
  s.output = "Loa";
  s.available_outputs = {{"/dev/snd/pcmC0D0p", "0 [Codec"}};
  for (int i = 0; i < 100; ++i)
    s.queue.push_back({"spotify:track:" + std::to_string(1000000 + i), "Bài hát số " + std::to_string(i), "Nghệ sĩ"});
  return s;
}

std::string big_play_tracks() {
  Command::PlayTracks p;
  while (true) {
    p.uris.push_back("spotify:track:" + std::to_string(10000000000000000000ull + p.uris.size()));
    if (p.uris.size() * 38 > 1'500'000) break;
  }
  return encode_line(Command{p});
}

void BM_EncodeState(benchmark::State& st) {
  ServerMsg msg{big_state()};
  for (auto _ : st) benchmark::DoNotOptimize(encode_line(msg));
}

void BM_SerializeStateBaseline(benchmark::State& st) {
  boost::json::value v = boost::json::parse(encode_line(ServerMsg{big_state()}));
  for (auto _ : st) benchmark::DoNotOptimize(boost::json::serialize(v));
}

void BM_DecodePlayTracks(benchmark::State& st) {
  std::string line = big_play_tracks();
  for (auto _ : st) benchmark::DoNotOptimize(read_command(line));
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * line.size()));
}

void BM_ParsePlayTracksBaseline(benchmark::State& st) {
  std::string line = big_play_tracks();
  for (auto _ : st) benchmark::DoNotOptimize(boost::json::parse(line));
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * line.size()));
}

BENCHMARK(BM_EncodeState);
BENCHMARK(BM_SerializeStateBaseline);
BENCHMARK(BM_DecodePlayTracks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParsePlayTracksBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
