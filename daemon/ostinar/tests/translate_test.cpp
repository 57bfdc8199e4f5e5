/*
 * Checks that each UI command turns into the right engine frames and that the frame builder writes
 * keys in sorted order. `frames_for` translates one command onto a fresh command channel, drains
 * it and serializes every frame, so each case compares plain strings. The helpers build the
 * expected text with keys in the serializer's order: parameters that sort before "type" go between
 * "command" and "type", while "uri" and "volume" go last. The cases cover the play or pause
 * choice, the order of the repeat flags, the cap on queued tracks, and clamping of volume and
 * seek.
 */
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <string>
#include <vector>

#include "daemon/base/log.hpp"
#include "daemon/ostinar/command_frame.hpp"
#include "daemon/ostinar/translate.hpp"
#include "ipc/clock.hpp"
#include "testing/support/log_capture.hpp"

namespace quavermix::daemon {
namespace {

using ipc::Command;

// The frames one UI command queues, as the engine would receive them.
std::vector<std::string> frames_for(const Command& command, const ipc::State& state) {
  // The channel exists only for this call, so every frame drained here was queued by this one
  // command; `try_recv` returns empty once the queue is drained.
  auto [tx, rx] = make_command_channel();
  engine_commands_for(tx, command, state);
  std::vector<std::string> out;
  while (auto f = rx.try_recv()) out.push_back(boost::json::serialize(*f));
  return out;
}

// Expected text for parameters whose keys sort between "command" and "type"; with no parameters
// only the fixed keys remain, e.g. frame("pause") gives {"command":"pause","type":"command"}.
std::string frame(const std::string& name, const std::string& params = "") {
  return R"({"command":")" + name + '"' + (params.empty() ? "" : "," + params) + R"(,"type":"command"})";
}
// For parameters whose keys sort after "type".
std::string frame_after(const std::string& name, const std::string& params) {
  // Used for "uri" and "volume", which the sorted serializer writes after "type".
  return R"({"command":")" + name + R"(","type":"command",)" + params + "}";
}
std::string uri_frame(const std::string& name, const std::string& uri) {
  return frame_after(name, R"("uri":")" + uri + '"');
}

// Stamped with the current time so that a position estimate made right afterwards starts from
// `position`; `playing` is never set, so the state is paused.
ipc::State paused_with_track(std::uint32_t position, std::uint32_t duration) {
  ipc::State s;
  s.track = ipc::Track{};
  s.track->uri = "spotify:track:a";
  s.track->duration_ms = duration;
  s.position_ms = position;
  s.position_stamp_ms = ipc::now_ms();
  return s;
}

TEST(Translate, EachCommandGivesItsFrames) {
  ipc::State playing;
  playing.playing = true;
  ipc::State idle;
  std::vector<std::string> fifteen;
  // u0 to u14; the play_tracks case starts at index 2.
  for (int i = 0; i < 15; ++i) fifteen.push_back("u" + std::to_string(i));
  // Playing u2 queues the next ten entries, u3 to u12; u13 and u14 fall past the cap of ten and
  // are never sent.
  std::vector<std::string> queued_after_2{frame("activate"), uri_frame("play", "u2")};
  for (int i = 3; i <= 12; ++i) queued_after_2.push_back(uri_frame("add_to_queue", "u" + std::to_string(i)));

  struct Case {
    const char* what;
    Command command;
    ipc::State state;
    std::vector<std::string> frames;
  };
  // In every repeat case the flag being cleared is sent before the flag being set. An index equal
  // to the count, or an empty list, sends nothing at all, not even "activate". Quit, browse,
  // output, quality and sleep timer give no frames.
  const Case cases[] = {
      {"play_pause while playing", {Command::PlayPause{}}, playing, {frame("pause")}},
      {"play_pause while paused", {Command::PlayPause{}}, idle, {frame("play")}},
      {"next", {Command::Next{}}, idle, {frame("skip_next")}},
      {"prev", {Command::Prev{}}, idle, {frame("skip_prev")}},
      {"shuffle on", {Command::SetShuffle{true}}, idle, {frame("set_shuffle", R"("enabled":true)")}},
      {"shuffle off", {Command::SetShuffle{false}}, idle, {frame("set_shuffle", R"("enabled":false)")}},
      {"repeat off",
       {Command::SetRepeat{ipc::RepeatMode::Off}},
       idle,
       {frame("set_repeat_track", R"("enabled":false)"), frame("set_repeat_context", R"("enabled":false)")}},
      {"repeat context",
       {Command::SetRepeat{ipc::RepeatMode::Context}},
       idle,
       {frame("set_repeat_track", R"("enabled":false)"), frame("set_repeat_context", R"("enabled":true)")}},
      {"repeat track",
       {Command::SetRepeat{ipc::RepeatMode::Track}},
       idle,
       {frame("set_repeat_context", R"("enabled":false)"), frame("set_repeat_track", R"("enabled":true)")}},
      {"play_uri",
       {Command::PlayUri{"spotify:album:x"}},
       idle,
       {frame("activate"), uri_frame("play", "spotify:album:x")}},
      {"play_tracks from the middle", {Command::PlayTracks{fifteen, 2}}, idle, queued_after_2},
      {"play_tracks last entry",
       {Command::PlayTracks{{"a", "b"}, 1}},
       idle,
       {frame("activate"), uri_frame("play", "b")}},
      {"play_tracks index at the count", {Command::PlayTracks{{"a", "b"}, 2}}, idle, {}},
      {"play_tracks empty", {Command::PlayTracks{{}, 0}}, idle, {}},
      {"quit", {Command::Quit{}}, playing, {}},
      {"browse", {Command::Browse{1, {ipc::BrowseKind::Home{}}}}, playing, {}},
      {"output", {Command::SetOutputDevice{}}, playing, {}},
      {"quality", {Command::SetQuality{}}, playing, {}},
      {"sleep timer", {Command::SetSleepTimer{5}}, playing, {}},
  };
  for (const auto& c : cases) {
    // Names the failing case in the assertion output, since all the cases share one EXPECT_EQ.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(frames_for(c.command, c.state), c.frames);
  }
}

// Steps are 5 and clamped to 0..100: 97 goes up to 100 and down to 92, and 3 goes down to 0 and up
// to 8.
TEST(Translate, VolumeStepsStayWithinRange) {
  struct Case {
    std::uint8_t volume, up, down;
  };
  // Each triple is the starting volume, the expected result of VolumeUp, and the expected result
  // of VolumeDown.
  const Case cases[] = {{0, 5, 0}, {3, 8, 0}, {5, 10, 0}, {95, 100, 90}, {97, 100, 92}, {100, 100, 95}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.volume});
    ipc::State s;
    s.volume = c.volume;
    EXPECT_EQ(frames_for({Command::VolumeUp{}}, s),
              std::vector<std::string>{frame_after("set_volume", R"("volume":)" + std::to_string(c.up))});
    EXPECT_EQ(frames_for({Command::VolumeDown{}}, s),
              std::vector<std::string>{frame_after("set_volume", R"("volume":)" + std::to_string(c.down))});
  }
}

// The offset is added to the current position and the result is held between 0 and a second before
// the end. For example 190000 + 30000 is over the limit 200000 - 1000, so the target is 199000; a
// 900 ms track has a limit of 0; with no track the target is always 0.
TEST(Translate, SeekIsMadeAbsoluteAndKeptInsideTheTrack) {
  ipc::State no_track;
  no_track.position_ms = 5000;
  struct Case {
    const char* what;
    ipc::State state;
    std::int32_t ms;
    std::uint32_t target;
  };
  const Case cases[] = {
      {"forward", paused_with_track(10000, 200000), 15000, 25000},
      {"back", paused_with_track(10000, 200000), -4000, 6000},
      {"back past the start", paused_with_track(3000, 200000), -10000, 0},
      {"past the end", paused_with_track(190000, 200000), 30000, 199000},
      {"track shorter than a second", paused_with_track(0, 900), 500, 0},
      {"no track", no_track, 1000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(frames_for({Command::SeekBy{c.ms}}, c.state),
              std::vector<std::string>{frame("seek", R"("position_ms":)" + std::to_string(c.target))});
  }
}

// Object parameters are merged into the fixed keys and the whole frame is sorted, nested objects
// included. Null or array parameters add nothing, and a parameter named "type" replaces the fixed
// value.
TEST(CommandFrame, KeysAreSortedAndParametersMerged) {
  struct Case {
    const char* what;
    const char* name;
    boost::json::value params;
    const char* frame;
  };
  const Case cases[] = {
      {"seek to 0", "seek", boost::json::object{{"position_ms", 0}},
       R"({"command":"seek","position_ms":0,"type":"command"})"},
      {"null parameters", "pause", nullptr, R"({"command":"pause","type":"command"})"},
      {"array parameters add nothing", "pause", boost::json::array{1, 2}, R"({"command":"pause","type":"command"})"},
      {"keys before and after", "x", boost::json::object{{"zeta", 1}, {"alpha", true}, {"uri", "u"}},
       R"({"alpha":true,"command":"x","type":"command","uri":"u","zeta":1})"},
      {"a parameter replaces a fixed key", "x", boost::json::object{{"type", "other"}},
       R"({"command":"x","type":"other"})"},
      {"nested objects sorted too", "x", boost::json::object{{"p", boost::json::object{{"b", 1}, {"a", 2}}}},
       R"({"command":"x","p":{"a":2,"b":1},"type":"command"})"},
      {"text is written raw", "play", boost::json::object{{"uri", "a/b \"é\"\n"}},
       R"({"command":"play","type":"command","uri":"a/b \"é\"\n"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(boost::json::serialize(engine_command_frame(c.name, c.params)), c.frame);
  }
}

TEST(CommandFrame, SendToAGoneClientIsDropped) {
  auto [tx, rx] = make_command_channel();
  { auto gone = std::move(rx); }
  LogCapture log(log::ostinar());
  // The send reports failure, yet the command is still logged at info as outgoing.
  EXPECT_FALSE(send_engine_command(tx, "pause"));
  EXPECT_TRUE(log.has("info ostinar <- pause")) << log.text();
}

}  // namespace
}  // namespace quavermix::daemon
