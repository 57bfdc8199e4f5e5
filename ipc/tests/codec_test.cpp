// The wire format: exact bytes written, and which lines each reader accepts or drops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipc/codec.hpp"

namespace quavermix::ipc {
namespace {

std::string fmt_u00(unsigned char c) {
  static constexpr char hex[] = "0123456789abcdef";
  return std::string("\\u00") + hex[c >> 4] + hex[c & 0xF];
}

std::string without_newline(std::string line) {
  EXPECT_EQ(line.back(), '\n');
  line.pop_back();
  return line;
}

State sample_state() {
  State s;
  s.phase = Phase::Ready;
  s.device_name = "TrimUI Smart Pro S";
  s.track = Track{"x", "T", "A, B", "L", 240000, std::nullopt, false};
  s.playing = true;
  s.position_ms = 1200;
  s.position_stamp_ms = 100000;
  s.volume = 60;
  s.output = "Card";
  s.available_outputs = {{"x", "Card"}};
  return s;
}

TEST(EncodeLine, WritesExactBytes) {
  using C = Command;
  using K = BrowseKind;
  struct Case {
    std::string got, want;
  } cases[] = {
      {encode_line(Command{C::PlayPause{}}), R"({"cmd":"play_pause"})"},
      {encode_line(Command{C::SeekBy{-10000}}), R"({"cmd":"seek_by","ms":-10000})"},
      {encode_line(Command{C::SetOutputDevice{}}), R"({"cmd":"set_output_device","device":null})"},
      {encode_line(Command{C::SetSleepTimer{30}}), R"({"cmd":"set_sleep_timer","minutes":30})"},
      {encode_line(Command{C::SetSleepTimer{}}), R"({"cmd":"set_sleep_timer","minutes":null})"},
      {encode_line(Command{C::PlayTracks{{"a", "b"}, 1}}), R"({"cmd":"play_tracks","uris":["a","b"],"index":1})"},
      {encode_line(Command{BrowseRequest{7, {K::AlbumTracks{"x", 0, 50}}}}),
       R"({"cmd":"browse","id":7,"kind":{"kind":"album_tracks","album_id":"x","offset":0,"limit":50}})"},
      {encode_line(Command{BrowseRequest{8, {K::FollowedArtists{std::nullopt, 50}}}}),
       R"({"cmd":"browse","id":8,"kind":{"kind":"followed_artists","after":null,"limit":50}})"},
      {encode_line(Command{BrowseRequest{1, {K::Search{"q", {"track", "album"}, 20}}}}),
       R"({"cmd":"browse","id":1,"kind":{"kind":"search","query":"q","types":["track","album"],"limit":20}})"},
      {encode_line(ServerMsg{BrowseReply{7, {BrowsePage{}}}}),
       R"({"type":"browse","id":7,"result":{"kind":"page","items":[],"total":0,"offset":0,"next_cursor":null}})"},
      {encode_line(ServerMsg{BrowseReply{9, {BrowseResult::Ok{}}}}), R"({"type":"browse","id":9,"result":{"kind":"ok"}})"},
      {encode_line(ServerMsg{BrowseReply{4, {BrowseResult::Cover{"u", "p"}}}}),
       R"({"type":"browse","id":4,"result":{"kind":"cover","url":"u","path":"p"}})"},
      {encode_line(ServerMsg{sample_state()}),
       R"({"type":"state","phase":"ready","device_name":"TrimUI Smart Pro S","user_name":null,)"
       R"("track":{"uri":"x","title":"T","artists":"A, B","album":"L","duration_ms":240000,"cover_path":null,"is_episode":false},)"
       R"("playing":true,"position_ms":1200,"position_stamp_ms":100000,"volume":60,"shuffle":false,"repeat":"off",)"
       R"("output":"Card","available_outputs":[{"id":"x","label":"Card"}],"paused_for_game":false,)"
       R"("sleep_timer_secs_left":null,"sleep_timer_minutes":null,"output_device":null,"quality":"high","queue":[],"message":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(without_newline(c.got), c.want);
}

TEST(EncodeLine, EscapesOnlyQuoteBackslashAndControlBytes) {
  State s = sample_state();
  s.track->title = std::string("\"\\\t\x1f/\x7f\xc3\xa9\x00\x08\x0c\n\r\x00", 14);
  std::string line = encode_line(ServerMsg{s});
  EXPECT_NE(line.find(R"("title":"\"\\\t\u001f/)"
                      "\x7f\xc3\xa9"
                      R"(\u0000\b\f\n\r\u0000")"),
            std::string::npos)
      << line;
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST(EncodeLine, FindsAnEscapeWhereverItFallsInALongString) {
  // Long text is scanned several bytes at a time; every byte value at every offset must come out
  // as the byte-by-byte rule says.
  auto escaped = [](unsigned char c) -> std::string {
    switch (c) {
      case '"': return "\\\"";
      case '\\': return "\\\\";
      case '\b': return "\\b";
      case '\f': return "\\f";
      case '\n': return "\\n";
      case '\r': return "\\r";
      case '\t': return "\\t";
    }
    if (c < 0x20) return fmt_u00(c);
    return std::string(1, static_cast<char>(c));
  };
  for (int c = 0; c < 256; ++c) {
    for (std::size_t pos = 0; pos < 19; ++pos) {
      std::string text(19, 'a');
      text[pos] = static_cast<char>(c);
      State s = sample_state();
      s.track->title = text;
      std::string want = "\"title\":\"" + text.substr(0, pos) + escaped(static_cast<unsigned char>(c)) +
                         text.substr(pos + 1) + "\",";
      ASSERT_NE(encode_line(ServerMsg{s}).find(want), std::string::npos) << "byte " << c << " at " << pos;
    }
  }
}

TEST(ReadCommand, Accepts) {
  using C = Command;
  using K = BrowseKind;
  struct Case {
    const char* line;
    Command want;
  } cases[] = {
      {R"({"ms":-500,"cmd":"seek_by"})", {C::SeekBy{-500}}},
      {R"({"cmd":"next","volume":3})", {C::Next{}}},
      {R"({"cmd":"next","ms":5,"ms":6})", {C::Next{}}},  // keys of a variant without data are ignored
      {R"({"cmd":"set_sleep_timer"})", {C::SetSleepTimer{}}},
      {R"({"cmd":"set_sleep_timer","minutes":null})", {C::SetSleepTimer{}}},
      {R"({"cmd":"set_sleep_timer","minutes":4294967295})", {C::SetSleepTimer{4294967295u}}},
      {R"({"cmd":"browse","id":1,"kind":{"kind":4,"album_id":"x","offset":0,"limit":50}})",
       {BrowseRequest{1, {K::AlbumTracks{"x", 0, 50}}}}},
      {R"({"kind":{"limit":5,"kind":"followed_artists"},"id":18446744073709551615,"cmd":"browse"})",
       {BrowseRequest{18446744073709551615u, {K::FollowedArtists{std::nullopt, 5}}}}},
      {R"(["seek_by",-10000])", {C::SeekBy{-10000}}},
      {R"(["seek_by",-2147483648])", {C::SeekBy{-2147483647 - 1}}},
      {R"(["next"])", {C::Next{}}},
      {R"(["browse",2,[13,"u"]])", {BrowseRequest{2, {K::Cover{"u"}}}}},
      {R"(["set_output_device",null])", {C::SetOutputDevice{}}},
      {R"({"cmd":"set_repeat","mode":{"track":null}})", {C::SetRepeat{RepeatMode::Track}}},
      {R"({"cmd":"set_quality","quality":"very_high"})", {C::SetQuality{Quality::VeryHigh}}},
      {R"( {"cmd":"play_uri","uri":"\u00e9\ud83c\udfb5\/"} )", {C::PlayUri{"\xc3\xa9\xf0\x9f\x8e\xb5/"}}},
      {"{\"cmd\":\"quit\"}\r\n", {C::Quit{}}},
  };
  for (const auto& c : cases) {
    auto got = read_command(c.line);
    ASSERT_TRUE(got.ok()) << c.line << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.line;
  }
}

TEST(ReadCommand, Drops) {
  const char* cases[] = {
      R"({"cmd":"next"}x)",
      R"({"cmd":"Next"})",
      R"({"cmd":3})",
      R"({"cmd":"next","cmd":"prev"})",
      R"({"ms":5})",
      R"({"cmd":"seek_by","ms":1.5})",
      R"({"cmd":"seek_by","ms":1e3})",
      R"({"cmd":"seek_by","ms":-0})",
      R"({"cmd":"seek_by","ms":2147483648})",
      R"({"cmd":"seek_by","ms":-2147483649})",
      R"({"cmd":"set_sleep_timer","minutes":-1})",
      R"({"cmd":"set_sleep_timer","minutes":4294967296})",
      R"({"cmd":"seek_by","ms":01})",
      R"({"cmd":"seek_by"})",
      R"({"cmd":"seek_by","ms":null})",
      R"({"cmd":"seek_by","ms":"5"})",
      R"({"cmd":"seek_by","ms":5,"ms":6})",
      R"({"cmd":"set_quality","quality":2})",
      R"({"cmd":"set_repeat","mode":{}})",
      R"({"cmd":"set_repeat","mode":{"off":null,"track":null}})",
      R"({"cmd":"set_repeat","mode":{"off":1}})",
      R"({"cmd":"browse","id":1,"kind":{"kind":14,"url":"u"}})",
      R"({"cmd":"browse","id":1,"kind":{"kind":-1,"url":"u"}})",
      R"({"cmd":"browse","id":1,"kind":{"url":"u"}})",
      R"({"cmd":"browse","id":18446744073709551616,"kind":{"kind":"cover","url":"u"}})",
      R"({"cmd":"play_tracks","uris":["a",1],"index":0})",
      R"({"cmd":"play_uri","uri":"\ud83c"})",
      R"(["next",1])",
      R"(["seek_by"])",
      R"([3])",
      R"([])",
      R"(["browse",2,[13,"u",1]])",
      R"("next")",
      R"(null)",
      "",
      "   ",
      "\xc2\xa0{\"cmd\":\"next\"}",
      "\xef\xbb\xbf{\"cmd\":\"next\"}",
      "{\"cmd\":\"play_uri\",\"uri\":\"a\tb\"}",
      R"({"cmd":"next"} {"cmd":"next"})",
      R"({"cmd":"next",})",
      R"({"cmd":"next"/**/})",
  };
  for (const char* line : cases) EXPECT_FALSE(read_command(line).ok()) << line;
}

TEST(ReadCommand, NestingLimit) {
  auto nested = [](int depth) {
    // The command object is level 1; unknown keys may nest arrays below it.
    std::string s = R"({"cmd":"next","x":)";
    for (int i = 1; i < depth; ++i) s += "[";
    for (int i = 1; i < depth; ++i) s += "]";
    return s + "}";
  };
  EXPECT_TRUE(read_command(nested(127)).ok());
  EXPECT_FALSE(read_command(nested(128)).ok());
}

TEST(ReadServerMsg, DefaultsAndDrops) {
  std::string full = without_newline(encode_line(ServerMsg{sample_state()}));
  auto erase_key = [&](const std::string& member) {
    std::string s = full;
    auto at = s.find(member);
    EXPECT_NE(at, std::string::npos) << member;
    s.erase(at, member.size());
    return s;
  };
  auto no_quality = read_server_msg(erase_key(R"(,"quality":"high")"));
  ASSERT_TRUE(no_quality.ok());
  EXPECT_EQ(std::get<State>(no_quality->value).quality, Quality::High);
  auto no_queue = read_server_msg(erase_key(R"(,"queue":[])"));
  ASSERT_TRUE(no_queue.ok());
  EXPECT_TRUE(std::get<State>(no_queue->value).queue.empty());
  auto no_track = read_server_msg(erase_key(full.substr(full.find(R"(,"track":)"), full.find(R"(,"playing")") - full.find(R"(,"track":)"))));
  ASSERT_TRUE(no_track.ok());
  EXPECT_FALSE(std::get<State>(no_track->value).track);

  std::string null_quality = full;
  null_quality.replace(null_quality.find(R"("quality":"high")"), 16, R"("quality":null)");
  std::string volume_256 = full;
  volume_256.replace(volume_256.find(R"("volume":60)"), 11, R"("volume":256)");
  const std::string drops[] = {
      erase_key(R"(,"playing":true)"),
      null_quality,
      volume_256,
      R"({"type":"browse","id":3,"result":{"kind":"home","user_name":null,"sections":[{"kind":"unknown","items":[],"note":null}]}})",
      R"({"type":"browse","id":3,"result":{"kind":6}})",
      R"({"type":"browse","id":3})",
      R"({"type":1})",
  };
  for (const auto& line : drops) EXPECT_FALSE(read_server_msg(line).ok()) << line;

  auto by_index = read_server_msg(R"({"type":"browse","id":3,"result":{"kind":5,"message":"m"}})");
  ASSERT_TRUE(by_index.ok());
  EXPECT_EQ(std::get<BrowseReply>(by_index->value).result, BrowseResult{BrowseResult::Error{"m"}});
}

TEST(Codec, RoundTripsEveryMessage) {
  using K = BrowseKind;
  State s = sample_state();
  s.user_name = "u";
  s.track->cover_path = "/c.jpg";
  s.track->is_episode = true;
  s.sleep_timer_secs_left = 10;
  s.sleep_timer_minutes = 1;
  s.output_device = "/dev/snd/pcmC1D0p";
  s.quality = Quality::VeryHigh;
  s.repeat = RepeatMode::Context;
  s.phase = Phase::WaitingForLogin;
  s.queue = {{"q1", "t \"1\"", "a\\b"}};
  s.message = "Đã tắt nhạc";
  BrowseItem item{"i", "spotify:track:i", "N", "S", "http://c"};
  HomeFeed feed{"name", {{HomeSectionKind::FollowedArtists, {item}, "note"}, {HomeSectionKind::BestOf, {}, std::nullopt}}};
  std::vector<ServerMsg> msgs = {
      {s},
      {BrowseReply{1, {BrowsePage{{item, item}, 10, 2, "cur"}}}},
      {BrowseReply{2, {BrowseSearchResults{{item}, {}, {item}, {}}}}},
      {BrowseReply{3, {feed}}},
      {BrowseReply{4, {BrowseResult::Error{"e\n"}}}},
  };
  for (const auto& m : msgs) {
    auto back = read_server_msg(encode_line(m));
    ASSERT_TRUE(back.ok()) << encode_line(m) << back.error();
    EXPECT_EQ(*back, m);
  }
  std::vector<Command> cmds = {
      {Command::SetShuffle{true}},
      {Command::SetRepeat{RepeatMode::Context}},
      {Command::VolumeUp{}},
      {Command::VolumeDown{}},
      {Command::Prev{}},
      {Command::SetQuality{Quality::Normal}},
      {Command::SetOutputDevice{"/dev/snd/pcmC0D0p"}},
      {BrowseRequest{5, {K::SavedTracks{1, 2}}}},
      {BrowseRequest{5, {K::Playlists{1, 2}}}},
      {BrowseRequest{5, {K::PlaylistTracks{"p", 1, 2}}}},
      {BrowseRequest{5, {K::SavedAlbums{1, 2}}}},
      {BrowseRequest{5, {K::RecentlyPlayed{3}}}},
      {BrowseRequest{5, {K::SavedShows{1, 2}}}},
      {BrowseRequest{5, {K::FollowedArtists{"after", 2}}}},
      {BrowseRequest{5, {K::Like{"t"}}}},
      {BrowseRequest{5, {K::Unlike{"t"}}}},
      {BrowseRequest{5, {K::Home{true}}}},
      {BrowseRequest{5, {K::ArtistAlbums{"a", 9}}}},
  };
  for (const auto& c : cmds) {
    auto back = read_command(encode_line(c));
    ASSERT_TRUE(back.ok()) << encode_line(c);
    EXPECT_EQ(*back, c);
  }
}

TEST(ReadServerMsg, ArrayForm) {
  auto got = read_server_msg(R"(["browse",9,["cover","u","p"]])");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::get<BrowseReply>(got->value), (BrowseReply{9, {BrowseResult::Cover{"u", "p"}}}));
  EXPECT_FALSE(read_server_msg(R"(["browse",9])").ok());
}

}  // namespace
}  // namespace quavermix::ipc
