// An App wired to in-memory stand-ins: a clock the test moves, a daemon link whose lines the
// test reads and whose snapshots and replies it queues, and a cover loader that records what it
// was asked to decode.
#pragma once

#include <sys/socket.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "ipc/codec.hpp"
#include "ui/app/app.hpp"
#include "ui/platform/tests/temp_dir.hpp"
#include "ui/testing/loopback_connection.hpp"

namespace quavermix::ui::apptest {

using testing::TempDir;

// Writes a file below the folder, making its parent folders.
inline void write_file(const TempDir& dir, const std::filesystem::path& rel, const std::string& text) {
  std::filesystem::create_directories((dir.path() / rel).parent_path());
  std::ofstream(dir.path() / rel, std::ios::binary) << text;
}

class FakeClock final : public AppClock {
 public:
  TimePoint steady = TimePoint{} + std::chrono::hours(1);
  std::uint64_t wall = 1'700'000'000'000;
  std::tm local{};

  TimePoint now() const override { return steady; }
  std::uint64_t wall_ms() const override { return wall; }
  std::tm local_time() const override { return local; }
  void advance(std::chrono::milliseconds d) {
    steady += d;
    wall += static_cast<std::uint64_t>(d.count());
  }
};

// The daemon's end of one connection: it queues snapshots and replies and reads the lines the
// UI wrote from a real socket pair.
struct Wire {
  std::optional<LoopbackConnection> loop;
  std::string unread;

  void send_state(ipc::State s) { loop->states.send(std::move(s)); }
  void send_reply(ipc::BrowseReply r) { loop->replies.send(std::move(r)); }
  // The reader ends: nothing more will come.
  void close() {
    auto gone_states = std::move(loop->states);
    auto gone_replies = std::move(loop->replies);
  }
  // The daemon's side goes away: the UI's next write fails.
  void break_writes() { loop->peer = UniqueFd(); }
  // Complete lines written since the last call, without their "\n".
  std::vector<std::string> take_lines() {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::recv(loop->peer.get(), buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) break;
      unread.append(buf, static_cast<std::size_t>(n));
    }
    std::vector<std::string> out;
    for (std::size_t nl; (nl = unread.find('\n')) != std::string::npos;) {
      out.push_back(unread.substr(0, nl));
      unread.erase(0, nl + 1);
    }
    return out;
  }
};

// Each attempt takes the next prepared outcome: a wire to connect, or a failure (nullptr).
class FakeDaemonConnector final : public Connector {
 public:
  std::deque<std::shared_ptr<Wire>> outcomes;
  int attempts = 0;

  Receiver<ConnectOutcome> start_attempt() override {
    ++attempts;
    auto [tx, rx] = make_channel<ConnectOutcome>();
    if (outcomes.empty()) {
      tx.send(Error{"connection refused"});
      return std::move(rx);
    }
    auto wire = outcomes.front();
    outcomes.pop_front();
    if (!wire) {
      tx.send(Error{"connection refused"});
      return std::move(rx);
    }
    auto loop = make_loopback_connection();
    EXPECT_TRUE(loop.ok());
    wire->loop.emplace(std::move(loop).value());
    tx.send(std::move(wire->loop->connection));
    return std::move(rx);
  }
};

class FakeCovers final : public CoverLoader {
 public:
  std::vector<std::string> now_playing_asked;
  std::vector<std::pair<std::string, std::string>> tiles_asked;  // file, url
  std::vector<NowPlayingCover> now_playing_done;
  std::vector<TileCover> tiles_done;

  void decode_now_playing(const std::string& path) override { now_playing_asked.push_back(path); }
  void decode_tile(const std::string& file, const std::string& url) override { tiles_asked.emplace_back(file, url); }
  void take_now_playing(std::vector<NowPlayingCover>& out) override {
    for (auto& c : now_playing_done) out.push_back(std::move(c));
    now_playing_done.clear();
  }
  void take_tiles(std::vector<TileCover>& out) override {
    for (auto& c : tiles_done) out.push_back(std::move(c));
    tiles_done.clear();
  }
};

inline ipc::State ready_state() {
  ipc::State s;
  s.phase = ipc::Phase::Ready;
  s.device_name = "TrimUI Smart Pro S";
  s.volume = 50;
  s.output = "Speaker";
  return s;
}

inline ipc::Track track(std::string uri) {
  return ipc::Track{std::move(uri), "Song", "Artist", "Album", 200000, std::nullopt, false};
}

inline ipc::BrowseItem browse_item(std::string uri) {
  return {"id-" + uri, uri, "Name " + uri, "Sub " + uri, std::nullopt};
}

struct Harness {
  TempDir dir;
  FakeClock clock;
  FakeDaemonConnector connector;
  FakeCovers covers;
  std::shared_ptr<Wire> wire = std::make_shared<Wire>();
  App app;
  std::uint32_t held = 0;

  explicit Harness(std::vector<std::string> history = {}, Lang lang = Lang::En)
      : app({clock, connector, covers},
            {{dir.path() / "power_supply", dir.path() / "wireless"}, dir.path() / "cache" / "search_history.txt"}, lang,
            std::move(history)) {
    connector.outcomes.push_back(wire);
  }

  // One frame with exactly these buttons held.
  void frame(std::uint32_t now_held = 0) {
    const std::uint32_t previous = held;
    held = now_held;
    app.update(held, previous);
    clock.advance(std::chrono::milliseconds(16));
  }
  // Presses the buttons together in one frame, then releases them in the next.
  template <class... B>
  void press(B... buttons) {
    frame((button_bit(buttons) | ...));
    frame(0);
  }
  // Connected, with a ready state delivered.
  void connect(ipc::State s = ready_state()) {
    frame();  // the attempt starts and connects
    wire->send_state(std::move(s));
    frame();
  }
  // The connection is gone; connects again (on the retry schedule) to a new wire with a ready
  // state, which becomes `wire`.
  void reconnect(ipc::State s = ready_state()) {
    auto next = std::make_shared<Wire>();
    connector.outcomes.push_back(next);
    for (int i = 0; i < 200 && !next->loop; ++i) frame();
    ASSERT_TRUE(next->loop);
    next->send_state(std::move(s));
    frame();
    wire = next;
  }
  // Answers the Home request that a ready player on the Home tab makes, freeing the slot.
  void answer_home() { reply(app.pending_id, ipc::HomeFeed{}); }
  void deliver(ipc::State s) {
    wire->send_state(std::move(s));
    frame();
  }
  void reply(std::uint64_t id, ipc::BrowseResult::Value result) {
    wire->send_reply({id, {std::move(result)}});
    frame();
  }
  // Lines written since the last call.
  std::vector<std::string> take_lines() {
    return wire->take_lines();
  }
  // Lines written since the last call, without the browse requests.
  std::vector<std::string> take_commands() {
    std::vector<std::string> out;
    for (auto& l : take_lines()) {
      if (l.rfind(R"({"cmd":"browse")", 0) != 0) out.push_back(std::move(l));
    }
    return out;
  }
  std::string toast_text() const { return app.toast ? app.toast->text : ""; }
};

inline std::string line_of(const ipc::Command& c) {
  auto l = ipc::encode_line(c);
  l.pop_back();
  return l;
}

}  // namespace quavermix::ui::apptest
