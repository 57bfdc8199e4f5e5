// The real quavermixd (--no-spawn) against the fake engine on 127.0.0.1, driven through its
// socket like a UI: the frames the engine receives and the State the UI sees.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ipc/codec.hpp"
#include "testing/fake-engine/fake_engine.hpp"
#include "testing/support/process.hpp"
#include "testing/support/unix_client.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quavermix::testing::FakeEngine;
using quavermix::testing::Process;
using quavermix::testing::TempDir;
using quavermix::testing::UnixClient;
using StatePred = std::function<bool(const ipc::State&)>;

// Fixed socket path the daemon listens on for UIs. SetUp connects to it, and the quit test
// connects a second client to it to start a new run.
const fs::path kSocket = "/tmp/quavermix.sock";
// kAuth and kGetState are the two frames a new engine connection receives, in this order. SetUp
// and both reconnect tests compare against them as exact strings, so any change to their key order
// breaks those checks.
const std::string kAuth = R"({"command":"get_auth_state","type":"command"})";
const std::string kGetState = R"({"command":"get_state","type":"command"})";
const std::string kLoggedIn = R"({"type":"auth_state","logged_in":true,"is_active":true,"device_name":"Console"})";

// Builds a command frame as a raw string: rest must start with a comma and list the remaining keys
// in the order the daemon writes them, since frames are compared as text; e.g. cmd("seek",
// R"(,"position_ms":15000,"type":"command")") gives
// {"command":"seek","position_ms":15000,"type":"command"}.
std::string cmd(const std::string& name, const std::string& rest = "") {
  return R"({"command":")" + name + '"' + rest + "}";
}

// Each test gets a fresh fake engine, a daemon pointed at its port and one UI client. Frames 0 and
// 1 are always the opening pair, which is why the tests count new frames from index 2.
class EngineLinkSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::in_sandbox()) GTEST_SKIP() << "needs testing/sandbox";
    // The engine must exist first because its port goes into the daemon's arguments.
    engine_.emplace(FakeEngine::Options{});
    daemon_ =
        std::make_unique<Process>(std::vector<std::string>{(testing::build_dir() / "daemon" / "quavermixd").string(),
                                                           "--no-spawn", "--ws-port", std::to_string(engine_->port())},
                                  dir_.path(), std::vector<std::string>{"QUAVERMIX_LOG_STYLE=never"});
    ui_.emplace(kSocket);
    ASSERT_TRUE(ui_->connected());
    // Waiting for exactly two frames and then comparing the whole list also proves nothing else
    // was sent at start-up.
    ASSERT_TRUE(engine_->wait_received(2, 10s));
    ASSERT_EQ(engine_->received(), (std::vector<std::string>{kAuth, kGetState}));
  }

  // An ASSERT inside a void helper only returns from the helper, so a failed write stops this call
  // and not the test that made it.
  void command(const std::string& line) { ASSERT_TRUE(ui_->write(line + "\n")); }
  void event(const std::string& frame) { engine_->send(frame); }

  // Reads State lines until one satisfies `pred`; every line read is kept in seen_.
  std::optional<ipc::State> wait_state(const StatePred& pred, std::chrono::milliseconds timeout = 5s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      auto line = ui_->read_line(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
      if (!line) break;
      auto msg = ipc::read_server_msg(*line);
      if (!msg) continue;
      if (auto* s = std::get_if<ipc::State>(&msg->value)) {
        seen_.push_back(*s);
        if (pred(*s)) return *s;
      }
    }
    return std::nullopt;
  }

  // The frames received after the first `from`, waiting for `n` of them.
  std::vector<std::string> frames_after(std::size_t from, std::size_t n) {
    engine_->wait_received(from + n, 5s);
    auto all = engine_->received();
    // Clamping from to the current size yields an empty list instead of an invalid iterator when
    // fewer frames arrived. The wait's result is ignored on purpose, so a shortfall shows up in
    // the caller's EXPECT_EQ with the frames that did come.
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
  }

  TempDir dir_;
  std::optional<FakeEngine> engine_;
  std::unique_ptr<Process> daemon_;
  std::optional<UnixClient> ui_;
  std::vector<ipc::State> seen_;
};

TEST_F(EngineLinkSystem, EveryPlaybackCommandReachesTheEngineAsItsFrames) {
  event(kLoggedIn);
  event(
      R"({"type":"playback_state","status":"paused","volume":50,"position":{"position_ms":10000,"timestamp_ms":1},)"
      R"("item":{"uri":"spotify:track:t","decorations":{"identity":{"name":"T"},"playback":{"duration_ms":200000}}}})");
  // Fixes the starting point the cases compute from: volume 50, position 10000 ms, duration 200000
  // ms, and playback paused.
  ASSERT_TRUE(wait_state([](const ipc::State& s) { return s.volume == 50 && s.track && s.position_ms == 10000; }));

  std::string fifteen, after_two;
  // Produces "u0","u1",…,"u14", fifteen quoted URIs for the play_tracks case.
  for (int i = 0; i < 15; ++i) fifteen += std::string(i ? "," : "") + "\"u" + std::to_string(i) + "\"";
  // With index 2 the expected frames are activate, play u2, then add_to_queue for u3 through u12:
  // ten queued entries. u0, u1, u13 and u14 are never sent.
  std::vector<std::string> play_tracks{cmd("activate", R"(,"type":"command")"),
                                       cmd("play", R"(,"type":"command","uri":"u2")")};
  for (int i = 3; i <= 12; ++i)
    play_tracks.push_back(cmd("add_to_queue", R"(,"type":"command","uri":"u)" + std::to_string(i) + "\""));

  struct Case {
    std::string line;
    std::vector<std::string> frames;
  };
  // The commands themselves do not move the State, so every case starts from the same values.
  // seek_by gives 10000+5000=15000, 10000−60000 clamped to 0, and 10000+900000 clamped to 199000,
  // 1000 ms short of the duration. Volume steps give 50±5. play_pause sends play because the state
  // is paused. An index past a one-item list sends nothing.
  const std::vector<Case> cases = {
      {R"({"cmd":"play_pause"})", {cmd("play", R"(,"type":"command")")}},
      {R"({"cmd":"next"})", {cmd("skip_next", R"(,"type":"command")")}},
      {R"({"cmd":"prev"})", {cmd("skip_prev", R"(,"type":"command")")}},
      {R"({"cmd":"seek_by","ms":5000})", {cmd("seek", R"(,"position_ms":15000,"type":"command")")}},
      {R"({"cmd":"seek_by","ms":-60000})", {cmd("seek", R"(,"position_ms":0,"type":"command")")}},
      {R"({"cmd":"seek_by","ms":900000})", {cmd("seek", R"(,"position_ms":199000,"type":"command")")}},
      {R"({"cmd":"volume_up"})", {cmd("set_volume", R"(,"type":"command","volume":55)")}},
      {R"({"cmd":"volume_down"})", {cmd("set_volume", R"(,"type":"command","volume":45)")}},
      {R"({"cmd":"set_shuffle","on":true})", {cmd("set_shuffle", R"(,"enabled":true,"type":"command")")}},
      {R"({"cmd":"set_repeat","mode":"track"})",
       {cmd("set_repeat_context", R"(,"enabled":false,"type":"command")"),
        cmd("set_repeat_track", R"(,"enabled":true,"type":"command")")}},
      {R"({"cmd":"set_repeat","mode":"context"})",
       {cmd("set_repeat_track", R"(,"enabled":false,"type":"command")"),
        cmd("set_repeat_context", R"(,"enabled":true,"type":"command")")}},
      {R"({"cmd":"set_repeat","mode":"off"})",
       {cmd("set_repeat_track", R"(,"enabled":false,"type":"command")"),
        cmd("set_repeat_context", R"(,"enabled":false,"type":"command")")}},
      {R"({"cmd":"play_uri","uri":"spotify:playlist:p"})",
       {cmd("activate", R"(,"type":"command")"), cmd("play", R"(,"type":"command","uri":"spotify:playlist:p")")}},
      {R"({"cmd":"play_tracks","uris":[)" + fifteen + R"(],"index":2})", play_tracks},
      {R"({"cmd":"play_tracks","uris":["a"],"index":1})", {}},
      {R"({"cmd":"set_sleep_timer","minutes":30})", {}},
      {R"({"cmd":"set_output_device","device":null})", {}},
      {R"({"cmd":"next"})", {cmd("skip_next", R"(,"type":"command")")}},  // nothing came in between
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::size_t before = engine_->received().size();
    command(c.line);
    // For cases that expect no frame, frames_after(before, 0) returns at once, so this pause gives
    // a stray frame time to arrive and fail the comparison.
    if (c.frames.empty()) std::this_thread::sleep_for(200ms);
    EXPECT_EQ(frames_after(before, c.frames.size()), c.frames);
  }

  // play_pause follows the engine's own playing flag ("buffering" counts as playing).
  event(R"({"type":"playback_changed","status":"buffering"})");
  // The buffering status must first reach the State, or play_pause would still see paused and send
  // play.
  ASSERT_TRUE(wait_state([](const ipc::State& s) { return s.playing; }));
  std::size_t before = engine_->received().size();
  command(R"({"cmd":"play_pause"})");
  EXPECT_EQ(frames_after(before, 1), std::vector<std::string>{cmd("pause", R"(,"type":"command")")});
}

// Cases run in order against one daemon, so each predicate checks only the fields its frame
// touches and earlier values carry over.
TEST_F(EngineLinkSystem, EngineEventsFillTheState) {
  struct Case {
    const char* what;
    std::string frame;
    StatePred expect;
  };
  const std::vector<Case> cases = {
      {"logged out", R"({"type":"auth_state","logged_in":false})",
       [](const ipc::State& s) { return s.phase == ipc::Phase::WaitingForLogin; }},
      {"logged in", kLoggedIn,
       [](const ipc::State& s) { return s.phase == ipc::Phase::Ready && s.device_name == "Console"; }},
      {"whole playback state",
       R"({"type":"playback_state","status":"playing","volume":250,"position":{"position_ms":1200,"timestamp_ms":1700000000000},)"
       R"("options":{"shuffle":true,"repeat":"context"},"item":{"uri":"spotify:episode:e","entity_type":"episode",)"
       R"("decorations":{"identity":{"name":"Ep"},"parent":{"entity":{"decorations":{"identity":{"name":"Show"}}}},)"
       R"("playback":{"duration_ms":300000}}}})",
       [](const ipc::State& s) {
         // The volume of 250 shows as 100, so it is capped. For an episode, artists and album both
         // come from the parent entity's name.
         return s.playing && s.volume == 100 && s.position_ms == 1200 && s.position_stamp_ms == 1700000000000 &&
                s.shuffle && s.repeat == ipc::RepeatMode::Context && s.track && s.track->uri == "spotify:episode:e" &&
                s.track->title == "Ep" && s.track->artists == "Show" && s.track->album == "Show" &&
                s.track->is_episode && s.track->duration_ms == 300000;
       }},
      {"paused", R"({"type":"playback_changed","status":"paused"})", [](const ipc::State& s) { return !s.playing; }},
      {"position", R"({"type":"position_sync","position":{"position_ms":5000,"timestamp_ms":42}})",
       [](const ipc::State& s) { return s.position_ms == 5000 && s.position_stamp_ms == 42; }},
      {"volume", R"({"type":"volume_changed","volume":33})", [](const ipc::State& s) { return s.volume == 33; }},
      {"options", R"({"type":"options_changed","options":{"shuffle":false,"repeat":"track"}})",
       [](const ipc::State& s) { return !s.shuffle && s.repeat == ipc::RepeatMode::Track; }},
      {"new track",
       R"({"type":"track_changed","item":{"uri":"spotify:track:n","decorations":{"identity":{"name":"N"},)"
       R"("creators":[{"entity":{"decorations":{"identity":{"name":"A"}}}},{"entity":{"decorations":{"identity":{"name":"B"}}}}]}}})",
       [](const ipc::State& s) { return s.track && s.track->uri == "spotify:track:n" && s.track->artists == "A, B"; }},
      {"queue",
       R"({"type":"queue_changed","upcoming":[{"item":{"uri":"q1","decorations":{"identity":{"name":"Q1"}}}},{"item":{}}]})",
       [](const ipc::State& s) {
         // The upcoming item without uri or name is dropped. The kept entry has an empty third
         // field because the frame carries no creators.
         return s.queue == std::vector<ipc::QueueEntry>{{"q1", "Q1", ""}};
       }},
      {"error", R"({"type":"error","message":"rate limited"})",
       [](const ipc::State& s) { return s.message == "rate limited"; }},
      {"error without a message", R"({"type":"error"})",
       [](const ipc::State& s) { return s.message == "lỗi Ostinar"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    event(c.frame);
    EXPECT_TRUE(wait_state(c.expect));
  }
  // The last volume from the engine, 33 from the volume case, is written under the daemon's cache
  // directory in its working dir.
  EXPECT_EQ(testing::read_file(dir_.path() / "cache" / "volume.txt"), "33");
  EXPECT_TRUE(daemon_->wait_for_stderr("ostinar item sample: {\"uri\":\"spotify:episode:e\""));
}

TEST_F(EngineLinkSystem, FramesOfTheWrongKindChangeNothing) {
  event(R"({"type":"volume_changed","volume":20})");
  ASSERT_TRUE(wait_state([](const ipc::State& s) { return s.volume == 20; }));
  seen_.clear();
  // Each line is a fake-engine script command. The send lines carry text that is not a JSON
  // object. The others have a non-string type, a negative or string volume, an unknown type, or a
  // valid-looking volume_changed given to a binary command.
  for (const char* frame :
       {"send {not json", "send [1,2,3]", "send 17", R"({"type":7,"volume":90})",
        R"({"type":"volume_changed","volume":-4})", R"({"type":"volume_changed","volume":"90"})",
        R"({"type":"unknown","volume":90})", "binary {\"type\":\"volume_changed\",\"volume\":90}"}) {
    ASSERT_TRUE(engine_->run_line(frame)) << frame;
  }
  event(R"({"type":"volume_changed","volume":21})");
  ASSERT_TRUE(wait_state([](const ipc::State& s) { return s.volume == 21; }));
  // Every State seen between the two good frames shows 20 or 21, so no rejected frame set the
  // volume to 90 or −4.
  for (const auto& s : seen_) EXPECT_EQ(s.volume == 20 || s.volume == 21, true) << int{s.volume};
  EXPECT_TRUE(daemon_->wait_for_stderr("ostinar: bad json ("));
  // A bad frame is logged but does not end the link or the daemon.
  EXPECT_TRUE(engine_->connected());
  EXPECT_TRUE(daemon_->running());
}

TEST_F(EngineLinkSystem, ReconnectsAfterTheEngineDropsTheConnection) {
  // Makes the engine answer every later get_auth_state with kLoggedIn, so after reconnecting the
  // daemon reaches Ready without the test sending anything.
  ASSERT_TRUE(engine_->run_line("on get_auth_state " + kLoggedIn));
  event(kLoggedIn);
  event(R"({"type":"playback_changed","status":"playing"})");
  ASSERT_TRUE(wait_state([](const ipc::State& s) { return s.playing && s.phase == ipc::Phase::Ready; }));
  ASSERT_TRUE(engine_->run_line("drop"));
  // While the link is down the State drops playing and goes back to Connecting.
  ASSERT_TRUE(wait_state([](const ipc::State& s) { return !s.playing && s.phase == ipc::Phase::Connecting; }));
  ASSERT_TRUE(engine_->wait_connections(2, 5s));
  EXPECT_TRUE(wait_state([](const ipc::State& s) { return s.phase == ipc::Phase::Ready; }));
  // The first connection used frames 0 and 1, so the reopened link's pair sits at 2 and 3.
  EXPECT_EQ(frames_after(2, 2), (std::vector<std::string>{kAuth, kGetState}));
  EXPECT_TRUE(daemon_->wait_for_stderr("ostinar websocket closed"));
}

// An engine that sends a close frame but keeps TCP open is left at once, not waited for.
TEST_F(EngineLinkSystem, CloseFrameEndsTheLinkEvenWhileTheEngineKeepsTcpOpen) {
  ASSERT_TRUE(engine_->run_line("on get_auth_state " + kLoggedIn));
  event(kLoggedIn);
  ASSERT_TRUE(wait_state([](const ipc::State& s) { return s.phase == ipc::Phase::Ready; }));
  ASSERT_TRUE(engine_->run_line("close keep"));
  const auto closed_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_state([](const ipc::State& s) { return s.phase == ipc::Phase::Connecting; }, 5s));
  EXPECT_TRUE(daemon_->wait_for_stderr("ostinar websocket closed", 5s));
  ASSERT_TRUE(engine_->wait_connections(2, 10s));
  // Measured from the close command, the new connection must come within 5 s rather than after
  // waiting for the engine to end TCP.
  EXPECT_LT(std::chrono::steady_clock::now() - closed_at, 5s);
  ASSERT_TRUE(wait_state([](const ipc::State& s) { return s.phase == ipc::Phase::Ready; }));
  EXPECT_EQ(frames_after(2, 2), (std::vector<std::string>{kAuth, kGetState}));
  command(R"({"cmd":"next"})");
  // Two opening pairs make four frames, so the command after the reconnect is frame 4.
  EXPECT_EQ(frames_after(4, 1), std::vector<std::string>{cmd("skip_next", R"(,"type":"command")")});
}

TEST_F(EngineLinkSystem, AuthenticationErrorShowsOnlyRightAfterAUserCommand) {
  const std::string auth_error = R"({"type":"error","message":"command requires authentication"})";
  command(R"({"cmd":"next"})");
  // Waiting for the skip_next frame ensures the daemon has handled the command before the error
  // arrives, so the error counts as following a user command.
  ASSERT_EQ(frames_after(2, 1).size(), 1u);  // the loop has taken the command
  event(auth_error);
  ASSERT_TRUE(wait_state([](const ipc::State& s) { return s.message == "Chưa đăng nhập Spotify"; }));

  event(kLoggedIn);  // clears the message
  ASSERT_TRUE(wait_state([](const ipc::State& s) { return s.phase == ipc::Phase::Ready && !s.message; }));
  // The pause puts the next error well away from the last user command, so it must not appear in
  // any State.
  std::this_thread::sleep_for(3200ms);
  seen_.clear();
  event(auth_error);
  event(R"({"type":"volume_changed","volume":7})");
  ASSERT_TRUE(wait_state([](const ipc::State& s) { return s.volume == 7; }));
  for (const auto& s : seen_) EXPECT_FALSE(s.message) << *s.message;
}

TEST_F(EngineLinkSystem, QuitWhilePlayingPausesStopsAndStaysStopped) {
  // The engine answers the pause with a burst of "playing": events of the stopped run.
  for (int i = 0; i < 5; ++i) {
    // Five rules make the engine answer each pause with a "playing" event, imitating late events
    // from the run being stopped.
    ASSERT_TRUE(engine_->run_line(R"(on pause {"type":"playback_changed","status":"playing"})"));
  }
  event(kLoggedIn);
  event(
      R"({"type":"playback_state","status":"playing","item":{"uri":"spotify:track:p","decorations":{"identity":{"name":"P"}}}})");
  ASSERT_TRUE(wait_state([](const ipc::State& s) { return s.playing && s.track; }));
  command(R"({"cmd":"quit"})");
  // quit sends exactly one pause before the link is closed.
  EXPECT_EQ(frames_after(2, 1), std::vector<std::string>{cmd("pause", R"(,"type":"command")")});
  EXPECT_TRUE(engine_->wait_disconnected(5s));
  auto stopped = wait_state([](const ipc::State& s) { return s.message == "Đã tắt nhạc"; });
  ASSERT_TRUE(stopped);
  EXPECT_FALSE(stopped->playing);
  EXPECT_FALSE(stopped->track);
  EXPECT_EQ(stopped->phase, ipc::Phase::Connecting);

  // Nothing of the old run comes back, and the stopped run does not reconnect.
  seen_.clear();
  // Expected to time out: for 1.5 s no State may show playing or leave Connecting, and the
  // connection count stays at 1.
  EXPECT_FALSE(wait_state([](const ipc::State& s) { return s.playing || s.phase != ipc::Phase::Connecting; }, 1500ms));
  EXPECT_EQ(engine_->connections(), 1);
  EXPECT_TRUE(daemon_->wait_for_stderr("player stopped; daemon idle"));

  // A UI that connects starts a new run: a new connection that opens as before.
  UnixClient again(kSocket);
  ASSERT_TRUE(again.connected());
  ASSERT_TRUE(engine_->wait_connections(2, 5s));
  // Frame 2 was the pause, so the new run's opening pair is frames 3 and 4.
  EXPECT_EQ(frames_after(3, 2), (std::vector<std::string>{kAuth, kGetState}));
}

}  // namespace
}  // namespace quavermix::daemon
