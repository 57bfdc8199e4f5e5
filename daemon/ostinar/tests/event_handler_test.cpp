/*
 * Tests EngineEventHandler, which takes one parsed engine JSON event and the caller's logged-in
 * flag, writes changes to a StateWatch and returns an EngineUpdate for the loop. apply builds a
 * fresh watch and handler per event and reports the state after it, the login after it, any cover
 * request and the watch's version as a count of writes. run_cases compares that against base()
 * with the row's start applied, then its change. Further tests cover item parsing into tracks, the
 * preferred cover size, what the update tells the loop, and the one logged item sample.
 */
#include "daemon/ostinar/event_handler.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <functional>
#include <string>

#include "daemon/base/log.hpp"
#include "testing/support/log_capture.hpp"


namespace quavermix::daemon {
namespace {

using ipc::Phase;
using ipc::RepeatMode;
using ipc::State;

// An engine item of the shape the engine sends.
std::string item(const std::string& uri, const std::string& title, const std::string& extra = "") {
  // The extra text is spliced into decorations after identity, so it must be one or more complete
  // JSON members such as a visual_identity field.
  return R"({"uri":")" + uri + R"(","entity_type":"track","decorations":{"identity":{"name":")" + title + R"("})" +
         (extra.empty() ? "" : "," + extra) + "}}";
}

// The second creator has no name and is skipped, giving "A, B"; duration 4294967297 is 2^32 + 1
// and the expected track has 1, its low 32 bits; large beats small for the cover.
const std::string kFullItem =
    R"({"uri":"spotify:track:1","entity_type":"track","decorations":{)"
    R"("identity":{"name":"Song"},)"
    R"("creators":[{"entity":{"decorations":{"identity":{"name":"A"}}}},{"entity":{}},)"
    R"({"entity":{"decorations":{"identity":{"name":"B"}}}}],)"
    R"("parent":{"entity":{"decorations":{"identity":{"name":"Album"}}}},)"
    R"("playback":{"duration_ms":4294967297},)"
    R"("visual_identity":{"cover":[{"size":"small","url":"S"},{"size":"large","url":"L"}]}}})";

ipc::Track track(std::string uri, std::string title, std::string artists = "", std::string album = "",
                 std::uint32_t duration = 0) {
  ipc::Track t;
  t.uri = std::move(uri);
  t.title = std::move(title);
  t.artists = std::move(artists);
  t.album = std::move(album);
  t.duration_ms = duration;
  return t;
}

// The start state carries a message so rows can see whether an event clears or keeps it.
State base() {
  State s;
  s.device_name = "Console";
  s.volume = 40;
  s.message = "old message";
  return s;
}

// writes is the watch's version, which starts at 0 on a fresh watch and rises by one per write, so
// a row expecting 2 saw two separate writes.
struct Outcome {
  State state;
  bool logged_in;
  std::optional<CoverRequest> cover;
  std::uint64_t writes;
};

Outcome apply(State start, bool logged_in, const std::string& event) {
  StateWatch watch(std::move(start));
  EngineEventHandler handler(watch);
  EngineUpdate update = handler.handle(boost::json::parse(event), logged_in);
  // When the update says nothing about login, the caller's flag stands.
  return {watch.snapshot(), update.logged_in.value_or(logged_in), update.cover,
          watch.snapshot_with_version().second};
}

struct Case {
  const char* what;
  std::string event;
  bool logged_in_before;
  std::function<void(State&)> change;  // from base(); empty: unchanged
  bool logged_in_after;
  std::uint64_t writes;
  std::function<void(State&)> start = {};  // applied to base() before the event
};

void run_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    State start = base();
    // The start change is applied before copying, so change describes only what the event alters.
    if (c.start) c.start(start);
    State want = start;
    if (c.change) c.change(want);
    Outcome got = apply(start, c.logged_in_before, c.event);
    EXPECT_EQ(got.state, want);
    EXPECT_EQ(got.logged_in, c.logged_in_after);
    EXPECT_EQ(got.writes, c.writes);
  }
}

// An item arriving while logged out fixes the login first (Ready, message cleared) and then
// applies the event, which is why those rows count two writes. A non-boolean logged_in counts as
// logged out and a numeric device_name is ignored.
TEST(EngineEvents, LoginAndPhase) {
  run_cases({
      {"logged in", R"({"type":"auth_state","logged_in":true,"is_active":false,"device_name":"Renamed"})", false,
       [](State& s) {
         s.phase = Phase::Ready;
         s.device_name = "Renamed";
         s.message.reset();
       },
       true, 1},
      {"logged out keeps the message", R"({"type":"auth_state","logged_in":false})", true,
       [](State& s) { s.phase = Phase::WaitingForLogin; }, false, 1},
      {"text true counts as logged out", R"({"type":"auth_state","logged_in":"true","device_name":7})", true,
       [](State& s) { s.phase = Phase::WaitingForLogin; }, false, 1},
      {"playback_state with an item while logged out fixes the login first",
       R"({"type":"playback_state","status":"playing","item":)" + item("spotify:track:9", "T") + "}", false,
       [](State& s) {
         s.phase = Phase::Ready;
         s.message.reset();
         s.playing = true;
         s.track = track("spotify:track:9", "T");
       },
       true, 2},
      {"track_changed with an item while logged out", R"({"type":"track_changed","item":)" + item("u", "T") + "}",
       false,
       [](State& s) {
         s.phase = Phase::Ready;
         s.message.reset();
         s.track = track("u", "T");
       },
       true, 2},
      {"a null item never fixes the login", R"({"type":"playback_state","item":null})", false, {}, false, 1},
  });
}

// Position 4294967301 is 2^32 + 5 and is expected as 5. Volume 250 is capped to 100, while
// negative or fractional volumes write nothing at all (zero writes). An unknown repeat text turns
// repeat off, but a non-text repeat keeps the old mode.
TEST(EngineEvents, PlaybackStatusPositionVolumeAndOptions) {
  run_cases({
      {"buffering counts as playing", R"({"type":"playback_changed","status":"buffering"})", true,
       [](State& s) { s.playing = true; }, true, 1},
      {"paused clears playing", R"({"type":"playback_changed","status":"paused"})", true,
       [](State& s) { s.playing = false; }, true, 1, [](State& s) { s.playing = true; }},
      {"stopped clears playing", R"({"type":"playback_changed","status":"stopped"})", true,
       [](State& s) { s.playing = false; }, true, 1, [](State& s) { s.playing = true; }},
      {"missing status keeps playing",
       R"({"type":"playback_changed"})",
       true,
       {},
       true,
       1,
       [](State& s) { s.playing = true; }},
      {"position sync",
       R"({"type":"position_sync","position":{"position_ms":4294967301,"timestamp_ms":1700000000000}})", true,
       [](State& s) {
         s.position_ms = 5;
         s.position_stamp_ms = 1700000000000;
       },
       true, 1},
      {"position needs both numbers",
       R"({"type":"position_sync","position":{"position_ms":5,"timestamp_ms":-1}})",
       true,
       {},
       true,
       1},
      {"volume capped", R"({"type":"volume_changed","volume":250})", true, [](State& s) { s.volume = 100; }, true, 1},
      {"negative volume changes nothing at all", R"({"type":"volume_changed","volume":-3})", true, {}, true, 0},
      {"fractional volume changes nothing at all", R"({"type":"volume_changed","volume":42.5})", true, {}, true, 0},
      {"options", R"({"type":"options_changed","options":{"shuffle":true,"repeat":"track"}})", true,
       [](State& s) {
         s.shuffle = true;
         s.repeat = RepeatMode::Track;
       },
       true, 1},
      {"unknown repeat text is off", R"({"type":"options_changed","options":{"shuffle":1,"repeat":"all"}})", true,
       [](State& s) { s.repeat = RepeatMode::Off; }, true, 1, [](State& s) { s.repeat = RepeatMode::Context; }},
      {"non-text repeat keeps it",
       R"({"type":"options_changed","options":{"repeat":2}})",
       true,
       {},
       true,
       1,
       [](State& s) { s.repeat = RepeatMode::Context; }},
      {"whole playback_state",
       R"({"type":"playback_state","status":"playing","item":null,"position":{"position_ms":10,"timestamp_ms":20},)"
       R"("volume":77,"options":{"shuffle":true,"repeat":"context"}})",
       true,
       [](State& s) {
         s.playing = true;
         s.position_ms = 10;
         s.position_stamp_ms = 20;
         s.volume = 77;
         s.shuffle = true;
         s.repeat = RepeatMode::Context;
       },
       true, 1},
  });
}

// Queue entries without an item or with an empty item are dropped; an error without a message gets
// a fixed default text. Unknown types, non-text types and non-objects write nothing, while an
// event of a known type with wrongly typed fields still counts one write and changes no value.
TEST(EngineEvents, QueueErrorsAndOddInput) {
  run_cases({
      {"queue entries keep order and skip empty items",
       R"({"type":"queue_changed","upcoming":[{"item":)" + item("a", "A") + R"(},{"item":{}},{"x":1},{"item":)" +
           item("b", "B") + "}]}",
       true,
       [](State& s) {
         s.queue = {{"a", "A", ""}, {"b", "B", ""}};
       },
       true, 1},
      {"queue_changed without upcoming empties the queue", R"({"type":"queue_changed"})", true,
       [](State& s) { s.queue.clear(); }, true, 1,
       [](State& s) {
         s.queue = {{"x", "X", ""}};
       }},
      {"error with a message", R"({"type":"error","message":"boom"})", true, [](State& s) { s.message = "boom"; }, true,
       1},
      {"error without a message", R"({"type":"error"})", true, [](State& s) { s.message = "lỗi Ostinar"; }, true, 1},
      {"unknown type", R"({"type":"hello","volume":3})", true, {}, true, 0},
      {"type not text", R"({"type":5})", true, {}, true, 0},
      {"not an object", R"([{"type":"error"}])", true, {}, true, 0},
      {"plain number", "42", true, {}, true, 0},
      {"fields of the wrong kind change nothing",
       R"({"type":"playback_state","status":1,"item":"x","position":[],"volume":"9","options":null})",
       true,
       {},
       true,
       1},
  });
}

// An episode whose creators have no name takes its artists from the parent; creators without names
// give empty artists. A non-object, or an empty uri with a numeric name, yields no track.
TEST(EngineEvents, ItemsBecomeTracks) {
  auto full = parse_engine_track(boost::json::parse(kFullItem));
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, track("spotify:track:1", "Song", "A, B", "Album", 1));

  auto episode = parse_engine_track(boost::json::parse(
      R"({"uri":"spotify:episode:1","entity_type":"episode","decorations":{"identity":{"name":"Ep"},)"
      R"("creators":[{"entity":{}}],"parent":{"entity":{"decorations":{"identity":{"name":"Show"}}}}}})"));
  ASSERT_TRUE(episode);
  EXPECT_EQ(episode->artists, "Show");
  EXPECT_TRUE(episode->is_episode);

  auto nameless = parse_engine_track(boost::json::parse(R"({"uri":"u","decorations":{"creators":[{"entity":{}}]}})"));
  ASSERT_TRUE(nameless);
  EXPECT_EQ(nameless->artists, "");
  EXPECT_FALSE(parse_engine_track(boost::json::parse(R"({"uri":"","decorations":{"identity":{"name":7}}})")));
  EXPECT_FALSE(parse_engine_track(boost::json::parse("[]")));
}

// The pairs shown fix the preference: large over small, default over xlarge, xlarge over small;
// with no known size the first entry wins. A preferred entry whose url is not text gives no
// request rather than falling back to the next.
TEST(EngineEvents, NewTrackAsksForItsCover) {
  struct Case {
    const char* what;
    const char* covers;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {"large before small", R"([{"size":"small","url":"A"},{"size":"large","url":"B"}])", "B"},
      {"default before xlarge", R"([{"size":"xlarge","url":"X"},{"size":"default","url":"D"}])", "D"},
      {"xlarge before small", R"([{"size":"small","url":"S"},{"size":"xlarge","url":"X"}])", "X"},
      {"unknown sizes give the first", R"([{"size":"huge","url":"C"},{"size":"tiny","url":"T"}])", "C"},
      {"empty array", "[]", std::nullopt},
      {"chosen url not text", R"([{"size":"large","url":1},{"size":"small","url":"S"}])", std::nullopt},
      {"not an array", R"({"size":"large","url":"L"})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string event = R"({"type":"track_changed","item":)" +
                        item("spotify:track:2", "New", std::string(R"("visual_identity":{"cover":)") + c.covers + "}") +
                        "}";
    Outcome got = apply(base(), true, event);
    ASSERT_TRUE(got.state.track);
    EXPECT_EQ(got.state.track->uri, "spotify:track:2");
    // A new track clears the old message.
    EXPECT_FALSE(got.state.message);
    if (c.url) {
      ASSERT_TRUE(got.cover);
      EXPECT_EQ(got.cover->uri, "spotify:track:2");
      EXPECT_EQ(got.cover->url, *c.url);
    } else {
      EXPECT_FALSE(got.cover);
    }
  }
}

// The same uri again takes the new title but keeps the stored cover path and message and asks for
// no cover; a null item keeps the track as it was.
TEST(EngineEvents, SameTrackAgainKeepsCoverAndMessage) {
  State start = base();
  start.track = track("spotify:track:1", "Old");
  start.track->cover_path = "/covers/1.jpg";
  Outcome got = apply(start, true, R"({"type":"track_changed","item":)" + kFullItem + "}");
  ASSERT_TRUE(got.state.track);
  EXPECT_EQ(got.state.track->title, "Song");
  EXPECT_EQ(got.state.track->cover_path, "/covers/1.jpg");
  EXPECT_EQ(got.state.message, "old message");
  EXPECT_FALSE(got.cover);

  Outcome null_item = apply(start, true, R"({"type":"playback_state","item":null})");
  EXPECT_EQ(null_item.state.track, start.track);
}

// The volume is reported as sent, even 250 and even for an unknown type, but never when negative.
// A refusal sets only login_required, ignoring the volume it carries, and leaves the state
// untouched with version 0.
TEST(EngineEvents, WhatTheLoopIsTold) {
  struct Case {
    const char* what;
    std::string event;
    bool logged_in_before;
    std::optional<bool> told;
    std::optional<std::uint64_t> volume;
    bool login_required;
  };
  const std::string refusal = R"({"type":"error","message":"command requires authentication","volume":5})";
  const Case cases[] = {
      {"auth_state tells a login", R"({"type":"auth_state","logged_in":true})", false, true, std::nullopt, false},
      {"auth_state tells a logout", R"({"type":"auth_state","logged_in":false})", true, false, std::nullopt, false},
      {"an item while logged out tells a login", R"({"type":"track_changed","item":)" + item("u", "T") + "}", false,
       true, std::nullopt, false},
      {"an item while logged in tells nothing", R"({"type":"track_changed","item":)" + item("u", "T") + "}", true,
       std::nullopt, std::nullopt, false},
      {"the volume of any event, as sent", R"({"type":"hello","volume":250})", true, std::nullopt, 250, false},
      {"the volume of a playback_state", R"({"type":"playback_state","volume":7})", true, std::nullopt, 7, false},
      {"no negative volume", R"({"type":"volume_changed","volume":-3})", true, std::nullopt, std::nullopt, false},
      {"a refused command is told and nothing else", refusal, false, std::nullopt, std::nullopt, true},
      {"another error is no refusal", R"({"type":"error","message":"boom"})", true, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StateWatch watch(base());
    EngineEventHandler handler(watch);
    EngineUpdate got = handler.handle(boost::json::parse(c.event), c.logged_in_before);
    EXPECT_EQ(got.logged_in, c.told);
    EXPECT_EQ(got.volume, c.volume);
    EXPECT_EQ(got.login_required, c.login_required);
  }

  StateWatch watch(base());
  EngineEventHandler handler(watch);
  handler.handle(boost::json::parse(refusal), true);
  EXPECT_EQ(watch.snapshot(), base());
  EXPECT_EQ(watch.snapshot_with_version().second, 0u);
}

// A null item is not sampled; the first real item is, as its serialized JSON cut to 1500
// characters, and later items add no second sample.
TEST(EngineEvents, TheFirstItemIsLoggedOnceAsASample) {
  LogCapture log(log::core());
  StateWatch watch(base());
  EngineEventHandler handler(watch);
  handler.handle(boost::json::parse(R"({"type":"playback_state","item":null})"), true);
  EXPECT_EQ(log.text().find("item sample"), std::string::npos);

  std::string long_title(2000, 'x');
  handler.handle(boost::json::parse(R"({"type":"track_changed","item":)" + item("a", long_title) + "}"), true);
  handler.handle(boost::json::parse(R"({"type":"track_changed","item":)" + item("b", "B") + "}"), true);
  std::string sample = boost::json::serialize(boost::json::parse(item("a", long_title))).substr(0, 1500);
  EXPECT_TRUE(log.has("info ostinar item sample: " + sample)) << log.text();
  // Equal first and last positions mean the sample line appears exactly once.
  EXPECT_EQ(log.text().find("item sample"), log.text().rfind("item sample"));
}

}  // namespace
}  // namespace quavermix::daemon
