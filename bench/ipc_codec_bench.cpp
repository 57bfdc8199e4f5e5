// IPC line encode and decode beside plain Boost.JSON on the same data, and the peak heap that
// decoding one long line takes beside the line's own size.
#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstdlib>
#include <new>

#include "ipc/codec.hpp"

namespace {

// Heap use of the program, counted only while a peak is being measured. Each block carries its
// counted size in front of it, so blocks from before the window are freed without being counted.
namespace heap {

constexpr std::size_t kHeader = alignof(std::max_align_t);
std::atomic<bool> counting{false};
std::atomic<std::int64_t> in_use{0};
std::atomic<std::int64_t> peak{0};

void* allocate(std::size_t n) {
  auto* block = static_cast<unsigned char*>(std::malloc(n + kHeader));
  if (!block) throw std::bad_alloc();
  std::size_t counted = counting.load(std::memory_order_relaxed) ? n : 0;
  *reinterpret_cast<std::size_t*>(block) = counted;
  if (counted) {
    auto now = in_use.fetch_add(static_cast<std::int64_t>(n), std::memory_order_relaxed) + static_cast<std::int64_t>(n);
    auto high = peak.load(std::memory_order_relaxed);
    while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
    }
  }
  return block + kHeader;
}

void release(void* p) noexcept {
  if (!p) return;
  auto* block = static_cast<unsigned char*>(p) - kHeader;
  if (std::size_t counted = *reinterpret_cast<std::size_t*>(block))
    in_use.fetch_sub(static_cast<std::int64_t>(counted), std::memory_order_relaxed);
  std::free(block);
}

// The highest heap use above the starting point while `f` runs.
template <class F>
std::int64_t peak_of(F&& f) {
  const auto base = in_use.load();
  peak = base;
  counting = true;
  f();
  counting = false;
  return peak.load() - base;
}

}  // namespace heap

}  // namespace

void* operator new(std::size_t n) { return heap::allocate(n); }
void* operator new[](std::size_t n) { return heap::allocate(n); }
void operator delete(void* p) noexcept { heap::release(p); }
void operator delete[](void* p) noexcept { heap::release(p); }
void operator delete(void* p, std::size_t) noexcept { heap::release(p); }
void operator delete[](void* p, std::size_t) noexcept { heap::release(p); }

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

// About a million small values under a key the command does not know: 2 MB.
std::string ignored_values() {
  std::string line = R"({"cmd":"next","x":[)";
  for (int i = 0; i < 1'000'000; ++i) line += i % 2 ? "1," : "0,";
  line.back() = ']';
  return line + "}";
}

// One 10 MB string.
std::string big_string() { return encode_line(Command{Command::PlayUri{std::string(10'000'000, 'u')}}); }

void BM_EncodeState(benchmark::State& st) {
  ServerMsg msg{big_state()};
  for (auto _ : st) benchmark::DoNotOptimize(encode_line(msg));
}

void BM_SerializeStateBaseline(benchmark::State& st) {
  boost::json::value v = boost::json::parse(encode_line(ServerMsg{big_state()}));
  for (auto _ : st) benchmark::DoNotOptimize(boost::json::serialize(v));
}

quavermix::Result<Command> decode(const std::string& line) { return read_command(line); }
boost::json::value parse(const std::string& line) { return boost::json::parse(line); }

// Decoding a line (or parsing it, for the baseline), timed with nothing counted on the way.
template <class Read>
void time_line(benchmark::State& st, const std::string& line, Read read) {
  for (auto _ : st) benchmark::DoNotOptimize(read(line));
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * line.size()));
}

// The same with the peak heap of each read counted, beside the line's size.
template <class Read>
void peak_line(benchmark::State& st, const std::string& line, Read read) {
  std::int64_t peak = 0;
  for (auto _ : st) peak = std::max(peak, heap::peak_of([&] { benchmark::DoNotOptimize(read(line)); }));
  st.counters["line_bytes"] = static_cast<double>(line.size());
  st.counters["peak_heap"] = static_cast<double>(peak);
  st.counters["peak_x_line"] = static_cast<double>(peak) / static_cast<double>(line.size());
}

BENCHMARK(BM_EncodeState);
BENCHMARK(BM_SerializeStateBaseline);

// Each long line: decode beside parse, timed, then their peak heap.
const bool registered = [] {
  struct Line {
    const char* name;
    std::string (*make)();
  };
  static const Line lines[] = {{"PlayTracks", big_play_tracks}, {"IgnoredValues", ignored_values},
                               {"BigString", big_string}};
  for (const Line& l : lines) {
    auto text = std::make_shared<const std::string>(l.make());
    auto add = [&](std::string name, auto run, auto read) {
      return benchmark::RegisterBenchmark(name.c_str(), [text, run, read](benchmark::State& st) {
               run(st, *text, read);
             })->Unit(benchmark::kMillisecond);
    };
    add(std::string("BM_Decode") + l.name, time_line<decltype(&decode)>, &decode);
    add(std::string("BM_Parse") + l.name + "Baseline", time_line<decltype(&parse)>, &parse);
    add(std::string("BM_PeakDecode") + l.name, peak_line<decltype(&decode)>, &decode)->Iterations(5);
    add(std::string("BM_PeakParse") + l.name + "Baseline", peak_line<decltype(&parse)>, &parse)->Iterations(5);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
