// Engine link latency through the real quavermixd (--no-spawn) and the fake engine:
//  - a command line written on the daemon's socket until its frame reaches the engine;
//  - an engine event until its State line has reached each of 16 connected clients;
// beside a baseline of one Unix socket round trip. Median and 99th percentile over 1,000
// rounds each. Runs itself inside testing/sandbox, which gives it a private /tmp.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ipc/codec.hpp"
#include "testing/fake-engine/fake_engine.hpp"
#include "testing/support/process.hpp"
#include "testing/support/unix_client.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quavermix::testing::FakeEngine;
using quavermix::testing::Process;
using quavermix::testing::TempDir;
using quavermix::testing::UnixClient;

// Each latency benchmark runs a single iteration and takes this many samples inside it, so the
// reported median and p99 come from 1,000 rounds.
constexpr int kRounds = 1000;
constexpr int kClients = 16;
// Both daemon benchmarks connect their UnixClient instances to this path.
const char* kSocket = "/tmp/quavermix.sock";

// Sorts the samples and reads the values at index size/2 and size*99/100; with 1,000 samples these
// are index 500 and 990. It needs at least one sample, because it indexes without checking.
void report(benchmark::State& st, std::vector<double> us) {
  std::sort(us.begin(), us.end());
  st.counters["median_us"] = us[us.size() / 2];
  st.counters["p99_us"] = us[(us.size() * 99) / 100];
  st.counters["rounds"] = static_cast<double>(us.size());
}

// Fractional microseconds keep sub-microsecond differences, which matter for the socket baseline.
double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// One daemon and engine for the whole program.
struct Rig {
  // mu guards frames and last_frame. The engine's on_frame callback writes them, and frame_after
  // and frame_count read them.
  std::mutex mu;
  std::condition_variable cv;
  std::uint64_t frames = 0;
  Clock::time_point last_frame;
  TempDir dir;
  // The engine is built from a member function that captures this and uses mu, cv and frames. This
  // works only because those members are declared, and so initialised, before engine.
  FakeEngine engine{timed_options()};
  // Held by pointer because the daemon can only be started in the constructor body, once
  // engine.port() is known.
  std::unique_ptr<Process> daemon;

  FakeEngine::Options timed_options() {
    FakeEngine::Options o;
    // The timestamp is taken before the lock, so a sample ends when the frame arrived and not
    // after any wait for mu.
    o.on_frame = [this](const std::string&) {
      auto now = Clock::now();
      {
        std::lock_guard lock(mu);
        ++frames;
        last_frame = now;
      }
      cv.notify_all();
    };
    return o;
  }

  Rig() {
    daemon = std::make_unique<Process>(
        std::vector<std::string>{(quavermix::testing::build_dir() / "daemon" / "quavermixd").string(), "--no-spawn",
                                 "--ws-port", std::to_string(engine.port())},
        dir.path(), std::vector<std::string>{"QUAVERMIX_LOG_STYLE=never"});
    // Blocks for up to 10 s until the engine has received two frames. The benchmarks check for the
    // same count before they measure.
    engine.wait_received(2, 10s);
  }
  // The time the next frame after `seen` arrived.
  std::optional<Clock::time_point> frame_after(std::uint64_t seen) {
    std::unique_lock lock(mu);
    // If more than one frame arrived after seen, this returns the time of the latest one, not the
    // first.
    if (!cv.wait_for(lock, 5s, [&] { return frames > seen; })) return std::nullopt;
    return last_frame;
  }
  std::uint64_t frame_count() {
    std::lock_guard lock(mu);
    return frames;
  }
};

// A function-local static, so it is built on first use and then shared by both daemon benchmarks.
Rig& rig() {
  static Rig r;
  return r;
}

// Reads State lines until one carries `volume`.
bool read_volume(UnixClient& c, int volume) {
  // Returns false only when no line comes within 5 s. Lines that are not server messages, or State
  // lines with another volume, are skipped.
  for (;;) {
    auto line = c.read_line(5s);
    if (!line) return false;
    auto msg = quavermix::ipc::read_server_msg(*line);
    if (!msg) continue;
    if (auto* s = std::get_if<quavermix::ipc::State>(&msg->value); s && s->volume == volume) return true;
  }
}

void BM_CommandToEngineFrame(benchmark::State& st) {
  Rig& r = rig();
  UnixClient ui(kSocket);
  if (!ui.connected() || r.engine.received().size() < 2) return st.SkipWithError("daemon or engine not up");
  std::vector<double> us;
  for (auto _ : st) {
    for (int i = 0; i < kRounds; ++i) {
      // The count is read before the write, so only a frame that arrives after this command can
      // end the sample.
      std::uint64_t seen = r.frame_count();
      auto t0 = Clock::now();
      ui.write("{\"cmd\":\"next\"}\n");
      auto t1 = r.frame_after(seen);
      if (!t1) return st.SkipWithError("no frame reached the engine");
      us.push_back(micros(*t1 - t0));
    }
  }
  report(st, std::move(us));
}

void BM_EngineEventToStateAt16Clients(benchmark::State& st) {
  Rig& r = rig();
  std::vector<std::unique_ptr<UnixClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<UnixClient>(kSocket));
    // Each client must deliver one line within 5 s before timing starts, so whatever it is sent on
    // connecting is already consumed.
    if (!clients.back()->connected() || !clients.back()->read_line(5s)) return st.SkipWithError("client not served");
  }
  std::vector<double> us;
  for (auto _ : st) {
    for (int i = 0; i < kRounds; ++i) {
      // Alternates 10, 11, 10, … so each round's value differs from the last. A leftover State
      // line from the round before then cannot end this round's wait.
      int volume = 10 + i % 2;
      auto t0 = Clock::now();
      r.engine.send(R"({"type":"volume_changed","volume":)" + std::to_string(volume) + "}");
      for (auto& c : clients) {
        if (!read_volume(*c, volume)) return st.SkipWithError("a client missed the State line");
      }
      // The sample ends when the last of the 16 clients, read in order, has seen the matching
      // line.
      us.push_back(micros(Clock::now() - t0));
    }
  }
  report(st, std::move(us));
}

void BM_UnixSocketRoundTripBaseline(benchmark::State& st) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return st.SkipWithError("socketpair failed");
  std::thread echo([fd = fds[1]] {
    char buf[256];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      // The echo thread stops when read returns 0 or an error, or when a write is short.
      if (n <= 0 || write(fd, buf, static_cast<std::size_t>(n)) != n) return;
    }
  });
  const std::string line = "{\"cmd\":\"next\"}\n";
  std::vector<double> us;
  for (auto _ : st) {
    for (int i = 0; i < kRounds; ++i) {
      char buf[256];
      auto t0 = Clock::now();
      if (write(fds[0], line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
      std::size_t got = 0;
      // A stream read may return part of the line, so reading repeats until every byte has come
      // back.
      while (got < line.size()) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      us.push_back(micros(Clock::now() - t0));
    }
  }
  // Closing this end first makes the echo thread's read return 0. Only after the join is its own
  // descriptor closed.
  close(fds[0]);
  echo.join();
  close(fds[1]);
  report(st, std::move(us));
}

// Iterations(1) because each benchmark loops kRounds times itself and reports per-round counters.
BENCHMARK(BM_UnixSocketRoundTripBaseline)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommandToEngineFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineEventToStateAt16Clients)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The daemon's socket path is fixed: give this run a private /tmp.
  if (!quavermix::testing::in_sandbox()) {
    std::string sandbox = (quavermix::testing::source_dir() / "testing" / "sandbox").string();
    // The new argv puts the sandbox path first, then all of this program's arguments including its
    // own argv[0], and ends with the null pointer that execv needs.
    std::vector<char*> args{sandbox.data()};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(sandbox.c_str(), args.data());
    // execv returns only on failure, so reaching this line means the sandbox could not be started.
    std::perror("engine_link_bench: cannot run testing/sandbox");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
