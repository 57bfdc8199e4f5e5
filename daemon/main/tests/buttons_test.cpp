// Button decoding from a FIFO of kernel input records, and the SELECT+START hold.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "daemon/main/buttons.hpp"
#include "common/files.hpp"
#include "common/unique_fd.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

std::string record(std::uint16_t type, std::uint16_t code, std::int32_t value) {
  std::string r(kInputRecordSize, '\x55');  // the time bytes are ignored
  std::memcpy(r.data() + 16, &type, 2);
  std::memcpy(r.data() + 18, &code, 2);
  std::memcpy(r.data() + 20, &value, 4);
  return r;
}

TEST(Buttons, DecodesRecordsFromAFifo) {
  fs::path fifo = fs::temp_directory_path() / ("event-" + std::to_string(::getpid()));
  fs::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto [tx, rx] = make_channel<InputEvent>();
  std::thread watcher(watch_input_device, fifo, std::move(tx));

  std::string stream = record(1, kSelect, 1) +   // SELECT down
                       record(1, kSelect, 2) +   // auto-repeat: dropped
                       record(0, 0, 0) +         // sync report: dropped
                       record(1, 304, 1) +       // another button: dropped
                       record(3, kStart, 1) +    // not a key event: dropped
                       record(1, kStart, 7) +    // START down (any value but 0 and 2)
                       record(1, kStart, 0) +    // START up
                       record(1, kSelect, 0);    // SELECT up
  int w = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(w, 0);
  // Split writes: the reader must put whole records together.
  for (std::size_t at = 0; at < stream.size(); at += 10) {
    std::size_t n = std::min<std::size_t>(10, stream.size() - at);
    ASSERT_EQ(::write(w, stream.data() + at, n), static_cast<ssize_t>(n));
    std::this_thread::sleep_for(milliseconds(1));
  }
  ::write(w, "short", 5);  // a cut-off record at the end is no event
  ::close(w);
  watcher.join();  // end of file ends the thread
  fs::remove(fifo);

  std::vector<InputEvent> got;
  while (auto e = rx.try_recv()) got.push_back(*e);
  std::vector<InputEvent> want = {{kSelect, true}, {kStart, true}, {kStart, false}, {kSelect, false}};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(rx.disconnected());
}

TEST(Buttons, MissingDeviceEndsTheThread) {
  auto [tx, rx] = make_channel<InputEvent>();
  watch_input_device("/nonexistent/event0", std::move(tx));
  EXPECT_TRUE(rx.disconnected());
}

TEST(ButtonHold, FiresOncePerHold) {
  struct Step {
    int at_ms;
    std::vector<InputEvent> events;
    bool fires;
  };
  const InputEvent sel_down{kSelect, true}, sel_up{kSelect, false}, start_down{kStart, true},
      start_up{kStart, false};
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"select first, start a second later",
       {{0, {sel_down}, false},
        {1000, {start_down}, false},
        {2400, {}, false},
        {2500, {}, true},
        {2600, {}, false},
        {9000, {}, false}}},
      {"release and hold again fires again",
       {{0, {sel_down, start_down}, false},
        {1500, {}, true},
        {1600, {start_up}, false},
        {1700, {start_down}, false},
        {3100, {}, false},
        {3200, {}, true}}},
      {"a press and release between ticks is no hold",
       {{0, {sel_down}, false}, {100, {start_down, start_up}, false}, {1700, {}, false}}},
      {"a short release restarts the time",
       {{0, {sel_down, start_down}, false},
        {1000, {sel_up, sel_down}, false},  // both queued: still held at the tick
        {1500, {}, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ButtonHold hold;
    auto [tx, rx] = make_channel<InputEvent>();
    auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    for (const auto& s : c.steps) {
      for (const InputEvent& e : s.events) tx.send(e);
      EXPECT_EQ(hold.tick(rx, t0 + milliseconds(s.at_ms)), s.fires) << s.at_ms;
    }
  }
}

TEST(Buttons, RumblePulseEndsAtZero) {
  // The motor level as a FIFO: each write arrives on its own, when it is made.
  fs::path motor = fs::temp_directory_path() / ("motor-" + std::to_string(::getpid()));
  fs::remove(motor);
  ASSERT_EQ(::mkfifo(motor.c_str(), 0600), 0);
  UniqueFd fd(::open(motor.c_str(), O_RDWR | O_NONBLOCK));  // also a writer: no end of file between the writes
  ASSERT_TRUE(fd);
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  std::thread pulse([&] { rumble_pulse(motor); });
  struct Write {
    std::string text;
    Clock::duration at;
  };
  std::vector<Write> writes;
  std::string all;
  for (auto end = start + std::chrono::seconds(10); all.size() < 6 && Clock::now() < end;) {
    pollfd p{fd.get(), POLLIN, 0};
    if (::poll(&p, 1, 100) != 1) continue;
    char buf[64];
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n <= 0) continue;
    writes.push_back({std::string(buf, static_cast<std::size_t>(n)), Clock::now() - start});
    all += writes.back().text;
  }
  pulse.join();
  fd.reset();
  fs::remove(motor);
  ASSERT_EQ(all, "327680");
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].text, "32768");
  EXPECT_EQ(writes[1].text, "0");
  EXPECT_GE(writes[1].at, milliseconds(200));                 // the off write follows the 200 ms wait
  EXPECT_GE(writes[1].at - writes[0].at, milliseconds(100));  // which came after the on write, not with it
  EXPECT_LT(writes[1].at, std::chrono::seconds(2));

  rumble_pulse("/nonexistent/level");  // no motor: nothing happens
  EXPECT_FALSE(fs::exists("/nonexistent"));
}

}  // namespace
}  // namespace quavermix::daemon
