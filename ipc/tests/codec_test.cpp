// The wire format: exact bytes written, and which lines each reader accepts or drops.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ipc/codec.hpp"
#include "ipc/json_tape.hpp"

namespace quavermix::ipc {
namespace {

std::string fmt_u00(unsigned char c) {
  static constexpr char hex[] = "0123456789abcdef";
  return std::string("\\u00") + hex[c >> 4] + hex[c & 0xF];
}

// encode_line ends every line with one "\n". This checks that, then strips it so the rest can be
// compared with the expected JSON text.
std::string without_newline(std::string line) {
  EXPECT_EQ(line.back(), '\n');
  line.pop_back();
  return line;
}

// A Ready state with a track and one output but every optional left empty, shared by the encoding,
// escaping and reading tests below; the exact-bytes case spells out its full encoding.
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

// Each case pairs an encoded line with the exact JSON it must produce. The tag comes first,
// members follow declaration order, empty optionals are written as null rather than left out, and
// there is no white space.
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
  // The only raw newline is the terminator, so the escaped newline in the title cannot split the
  // line.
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
    // Nineteen bytes place the odd byte in the first eight-byte word (positions 0–7), in the
    // second (8–15), or in the three-byte tail (16–18) that append_string checks one byte at a
    // time.
    for (std::size_t pos = 0; pos < 19; ++pos) {
      std::string text(19, 'a');
      text[pos] = static_cast<char>(c);
      State s = sample_state();
      s.track->title = text;
      // The trailing "," ties the match to the end of the title, since another member follows
      // title.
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

// Lines the reader must drop: text after the object, wrong-case or numeric tags, a repeated tag or
// data key, non-integer, out-of-range or leading-zero numbers, -0, missing or null required
// fields, lone surrogates, a raw tab inside a string, NBSP or BOM before the object, trailing
// commas, comments and two objects on one line.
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

// Depth counts the command object as level 1 and each array as one more. nested(127) gives one
// object and 126 arrays, so 127 levels pass and 128 are refused.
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

// Checks which State members may be absent: quality, queue and track fall back to their defaults,
// while a missing playing, a null quality or an out-of-range volume drops the line.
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
  // Erases the whole track member, from its leading comma up to the comma before playing.
  auto no_track = read_server_msg(erase_key(full.substr(full.find(R"(,"track":)"), full.find(R"(,"playing")") - full.find(R"(,"track":)"))));
  ASSERT_TRUE(no_track.ok());
  EXPECT_FALSE(std::get<State>(no_track->value).track);

  std::string null_quality = full;
  // 16 is the length of "quality":"high"; likewise, 11 below is the length of "volume":60.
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

  // Numeric result kind 5 selects Error, the sixth alternative of BrowseResult::Value, while kind
  // 6 in the list above is past the end and is dropped.
  auto by_index = read_server_msg(R"({"type":"browse","id":3,"result":{"kind":5,"message":"m"}})");
  ASSERT_TRUE(by_index.ok());
  EXPECT_EQ(std::get<BrowseReply>(by_index->value).result, BrowseResult{BrowseResult::Error{"m"}});
}

// Every message, filled in beyond the sample's defaults, must read back equal after encoding. This
// covers quotes and backslashes in queue entries, non-ASCII text, a newline inside an error
// message and most BrowseKind alternatives.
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
  // Non-ASCII UTF-8, which the writer copies unescaped and the reader must return byte for byte.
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

TEST(ReadCommand, KeysNoVariantReadsStillFollowTheRules) {
  // The reader keeps nothing under such keys, yet syntax, text and depth are checked there as
  // before, and keys and tags below them belong to nobody.
  using C = Command;
  struct Case {
    const char* line;
    std::optional<Command::Value> want;  // nullopt: dropped
  } cases[] = {
      {R"({"cmd":"next","x":{"a":1,"a":2}})", C::Next{}},
      {R"({"cmd":"seek_by","ms":5,"x":{"ms":1,"ms":2}})", C::SeekBy{5}},
      {R"({"cmd":"seek_by","x":[{"ms":1}],"ms":5})", C::SeekBy{5}},
      {R"({"cmd":"seek_by","ms":5,"on":true,"on":false})", C::SeekBy{5}},  // another variant's key, twice
      {R"({"cmd":"set_shuffle","on":true,"on":false})", std::nullopt},
      {R"({"cmd":"next","x":{"cmd":"prev"}})", C::Next{}},
      {R"({"x":{"cmd":"next"}})", std::nullopt},
      {R"({"cmd":"next","ms":{"a":[1.5,-0,18446744073709551616]}})", C::Next{}},
      {R"({"cmd":"seek_by","ms":[5]})", std::nullopt},
      {R"({"cmd":"set_repeat","mode":{"off":null,"x":[1]}})", std::nullopt},
      {R"({"cmd":"next","x":01})", std::nullopt},
      {R"({"cmd":"next","x":"\ud83c"})", std::nullopt},
      {R"({"cmd":"next","x":"\q"})", std::nullopt},
      {"{\"cmd\":\"next\",\"x\":[\"a\tb\"]}", std::nullopt},
      {R"({"cmd":"next","x":[1,]})", std::nullopt},
      {R"({"cmd":"next","x":{"\ud83c":1}})", std::nullopt},
      // Keys are matched after unescaping, whether the escape leads, trails or stands alone.
      {R"({"c\u006dd":"seek_by","\u006ds":5})", C::SeekBy{5}},
      {R"({"\u0078":1,"cmd":"play_uri","ur\u0069":"\u0079"})", C::PlayUri{"y"}},
      {R"({"cmd":"set_repeat","mode":{"tr\u0061ck":null}})", C::SetRepeat{RepeatMode::Track}},
      {R"({"cmd":"play_tracks","uris":["\u0061","b","c\\d","\"",""],"index":1})",
       C::PlayTracks{{"a", "b", "c\\d", "\"", ""}, 1}},
  };
  // A case with no value must fail to read; otherwise its value must match, compared as
  // Command::Value.
  for (const auto& c : cases) {
    auto got = read_command(c.line);
    ASSERT_EQ(got.ok(), c.want.has_value()) << c.line;
    if (c.want) {
      EXPECT_EQ(got->value, *c.want) << c.line;
    }
  }
}

TEST(ReadCommand, NestingLimitCountsKeptAndUnreadLevels) {
  // `head` opens `level` levels, `tail` closes them; between them objects and arrays alternate.
  auto nested = [](const std::string& head, int level, int depth, const std::string& tail) {
    std::string s = head;
    // Levels alternate by parity: odd levels open an array and even ones an object with key "k".
    // Steps from level to depth-1 add depth-level levels to the head's, making depth in all, with
    // the scalar 0 at the bottom.
    for (int i = level; i < depth; ++i) s += i % 2 ? "[" : "{\"k\":";
    s += "0";
    for (int i = depth - 1; i >= level; --i) s += i % 2 ? "]" : "}";
    return s + tail;
  };
  struct Case {
    bool server;
    std::string head;
    int level;
    std::string tail;
  } cases[] = {
      {false, R"({"cmd":"next","ms":)", 1, "}"},  // a key another variant reads
      {false, R"({"cmd":"browse","id":1,"kind":{"kind":"cover","url":"u","x":)", 2, "}}"},
      {false, R"({"cmd":"browse","id":1,"kind":{"kind":"cover","url":"u","x":[1,{"y":)", 4, "}]}}"},
      {true,
       R"({"type":"browse","id":1,"result":{"kind":"home","user_name":null,"sections":[{"kind":"recent","note":null,)"
       R"("items":[{"id":"i","uri":"u","name":"n","subtitle":"s","x":)",
       6, "}]}]}}"},
  };
  // Each head reaches the unread value through a different number of kept levels, yet the limit
  // stays at 127 in all, so unread nesting is counted together with the levels above it.
  for (const auto& c : cases) {
    auto ok = [&](int depth) {
      std::string line = nested(c.head, c.level, depth, c.tail);
      return c.server ? read_server_msg(line).ok() : read_command(line).ok();
    };
    EXPECT_TRUE(ok(127)) << c.head;
    EXPECT_FALSE(ok(128)) << c.head;
  }
}

// Every object turned into the array of its values, in the order written.
boost::json::value as_arrays(const boost::json::value& v) {
  // Members are taken in the order boost::json keeps them, which is the order written, so the
  // tag's value comes first, as the array form expects.
  if (v.is_object()) {
    boost::json::array a;
    for (const auto& member : v.get_object()) a.push_back(as_arrays(member.value()));
    return a;
  }
  if (v.is_array()) {
    boost::json::array a;
    for (const auto& e : v.get_array()) a.push_back(as_arrays(e));
    return a;
  }
  return v;
}

// For example, {"cmd":"seek_by","ms":-7} becomes ["seek_by",-7], and a nested kind object becomes
// an inner array.
std::string array_form(const std::string& line) { return boost::json::serialize(as_arrays(boost::json::parse(line))); }

// `read` gives `msg` back from its line and from the line's array form.
template <class T, class Read>
void expect_reads_back(const T& msg, Read read) {
  std::string line = encode_line(msg);
  // The object line and its array form must both decode to the same value.
  for (const std::string& form : {line, array_form(line)}) {
    auto back = read(form);
    ASSERT_TRUE(back.ok()) << form << ": " << back.error();
    EXPECT_EQ(*back, msg) << form;
  }
}

// Covers every Command and ServerMsg alternative, including a default State and optionals both set
// and empty, so each reader's array form is checked field by field.
TEST(Codec, EveryVariantReadsBackAsObjectAndAsArray) {
  using C = Command;
  using K = BrowseKind;
  State s = sample_state();
  s.user_name = "u";
  s.track->cover_path = "/c.jpg";
  s.sleep_timer_secs_left = 10;
  s.sleep_timer_minutes = 1;
  s.output_device = "d";
  s.quality = Quality::Normal;
  s.repeat = RepeatMode::Track;
  s.queue = {{"q1", "t1", "a1"}, {"q2", "t2", "a2"}};
  s.available_outputs.push_back({"y", "Other"});
  s.message = "m";
  BrowseItem item{"i", "spotify:track:i", "N", "S", "http://c"};
  BrowseItem bare{"j", "spotify:album:j", "M", "", std::nullopt};
  const std::vector<ServerMsg> msgs = {
      {s},
      {State{}},
      {BrowseReply{1, {BrowsePage{{item, bare}, 10, 2, "cur"}}}},
      {BrowseReply{2, {BrowseSearchResults{{item}, {bare}, {item, bare}, {bare}}}}},
      {BrowseReply{3, {BrowseResult::Ok{}}}},
      {BrowseReply{4, {HomeFeed{"name", {{HomeSectionKind::TopArtists, {item}, "note"},
                                         {HomeSectionKind::Recent, {}, std::nullopt}}}}}},
      {BrowseReply{5, {BrowseResult::Cover{"u", "p"}}}},
      {BrowseReply{6, {BrowseResult::Error{"e"}}}},
  };
  for (const auto& m : msgs) expect_reads_back(m, read_server_msg);
  const std::vector<Command> cmds = {
      {C::PlayPause{}}, {C::Next{}}, {C::Prev{}}, {C::SeekBy{-7}}, {C::VolumeUp{}}, {C::VolumeDown{}},
      {C::SetShuffle{true}}, {C::SetRepeat{RepeatMode::Context}}, {C::Quit{}},
      {BrowseRequest{1, {K::SavedTracks{1, 2}}}}, {BrowseRequest{2, {K::Playlists{3, 4}}}},
      {BrowseRequest{3, {K::PlaylistTracks{"p", 5, 6}}}}, {BrowseRequest{4, {K::SavedAlbums{7, 8}}}},
      {BrowseRequest{5, {K::AlbumTracks{"a", 9, 10}}}}, {BrowseRequest{6, {K::Search{"q", {"track", "album"}, 11}}}},
      {BrowseRequest{7, {K::RecentlyPlayed{12}}}}, {BrowseRequest{8, {K::SavedShows{13, 14}}}},
      {BrowseRequest{9, {K::FollowedArtists{"after", 15}}}},
      {BrowseRequest{10, {K::FollowedArtists{std::nullopt, 16}}}},
      {BrowseRequest{11, {K::Like{"t"}}}}, {BrowseRequest{12, {K::Unlike{"t"}}}}, {BrowseRequest{13, {K::Home{true}}}},
      {BrowseRequest{14, {K::ArtistAlbums{"ar", 17}}}}, {BrowseRequest{15, {K::Cover{"c"}}}},
      {C::PlayTracks{{"a", "b", "c"}, 2}}, {C::PlayUri{"u"}}, {C::SetOutputDevice{"d"}}, {C::SetOutputDevice{}},
      {C::SetQuality{Quality::VeryHigh}}, {C::SetSleepTimer{30}}, {C::SetSleepTimer{}},
  };
  for (const auto& c : cmds) expect_reads_back(c, read_command);
}

TEST(Codec, LongStringsReadBackWithAndWithoutEscapes) {
  // Long enough that the parser hands an escaped string over in several pieces.
  const std::string plain(100000, 'p');
  std::string escaped;
  // 20000 three-byte pieces: every seventh (2858 of them, i = 0, 7, …, 19999) is three control
  // bytes, and the rest are "ab" plus a quote, so escapes fall throughout the 60000 bytes.
  for (int i = 0; i < 20000; ++i) escaped += i % 7 ? "ab\"" : "\n\t\x01";
  State s = sample_state();
  s.track->title = escaped;
  s.track->album = plain;
  // Plain and escaped text is mixed within one queue entry and across entries.
  s.queue = {{plain, escaped, "x"}, {"\"", plain + "\\", escaped + plain}};
  s.message = escaped;
  auto back = read_server_msg(encode_line(ServerMsg{s}));
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(std::get<State>(back->value) == s);
  // A long escaped key nobody reads, before the keys that are read.
  std::string key = R"({")" + std::string(10000, 'k') + R"(\n":1,)";
  // The unread key is ten thousand bytes with an escape at its end and sits before cmd, so the
  // reader must skip it before finding the tag.
  auto cmd = read_command(key + R"("cmd":"play_uri","uri":")" + plain + R"("})");
  ASSERT_TRUE(cmd.ok());
  EXPECT_EQ(*cmd, (Command{Command::PlayUri{plain}}));
}

// The server reader also takes the array form: tag, id, then the result as [kind, fields...]. A
// browse reply without its result is dropped.
TEST(ReadServerMsg, ArrayForm) {
  auto got = read_server_msg(R"(["browse",9,["cover","u","p"]])");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::get<BrowseReply>(got->value), (BrowseReply{9, {BrowseResult::Cover{"u", "p"}}}));
  EXPECT_FALSE(read_server_msg(R"(["browse",9])").ok());
}

// Values under keys no reader knows are checked and dropped: however big, deep or escaped, they
// leave nothing on the tape and copy no text. Strings without escapes stay views into the line.
TEST(Readers, KeepOnlyWhatTheyRead) {
  // 5000 objects mixing negative and fractional numbers, escaped strings, booleans, null and
  // nested empty arrays, closed by one escaped string.
  std::string junk = "[";
  for (int i = 0; i < 5000; ++i) junk += R"({"n":-1,"s":"a\nb\u00e9","l":[true,null,1.5,{"x":[]}]},)";
  junk += R"("\t"])";
  // Inserts a member with an escaped key and the junk array right after each anchor, so junk
  // appears at the top level and inside nested objects the reader does read.
  const auto pad = [&](std::string line, const std::vector<std::string>& after) {
    for (const auto& at : after) {
      const auto i = line.find(at);
      EXPECT_NE(i, std::string::npos) << at;
      if (i != std::string::npos) line.insert(i + at.size(), R"("junk\n":)" + junk + ",");
    }
    return line;
  };
  State state = sample_state();
  state.queue = {{"q", "t", "a"}};
  BrowseItem item{"i", "spotify:track:i", "N", "S", std::nullopt};
  struct Case {
    std::string lean;
    std::vector<std::string> padded_after;  // junk goes in after each of these
    bool command;
  } cases[] = {
      {R"({"cmd":"play_uri","uri":"spotify:track:x"})", {"{"}, true},
      {R"({"cmd":"browse","id":7,"kind":{"kind":"search","query":"q","types":["track"],"limit":10}})",
       {R"("kind":{)", R"("id":7,)"},
       true},
      {without_newline(encode_line(ServerMsg{state})), {"{", R"("track":{)", R"("queue":[{)"}, false},
      {without_newline(encode_line(ServerMsg{BrowseReply{3, {BrowsePage{{item}, 1, 0, std::nullopt}}}})),
       {R"("result":{)", R"("items":[{)"},
       false},
  };
  for (const auto& c : cases) {
    const std::string padded = pad(c.lean, c.padded_after);
    // Separate tapes, so node counts and pooled text can be compared after both reads.
    json::Tape lean_tape, padded_tape;
    if (c.command) {
      auto lean = read_command_with(c.lean, lean_tape);
      auto full = read_command_with(padded, padded_tape);
      ASSERT_TRUE(lean.ok() && full.ok()) << c.lean;
      EXPECT_EQ(*lean, *full);
    } else {
      auto lean = read_server_msg_with(c.lean, lean_tape);
      auto full = read_server_msg_with(padded, padded_tape);
      ASSERT_TRUE(lean.ok() && full.ok()) << c.lean;
      EXPECT_EQ(*lean, *full);
    }
    // Equal tape sizes show that the junk added no nodes.
    EXPECT_EQ(padded_tape.size(), lean_tape.size()) << c.lean;
    // The lean lines hold no escapes, so zero pooled bytes shows that the junk's escaped keys and
    // strings were never decoded into the pool.
    EXPECT_EQ(padded_tape.pooled_bytes(), 0u) << c.lean;
    // Every string the reader kept is the line's own bytes.
    std::size_t strings = 0;
    for (std::size_t i = 0; i < padded_tape.size(); ++i) {
      const auto kind = padded_tape.node(i).kind;
      if (kind != json::Kind::String && kind != json::Kind::Key) continue;
      ++strings;
      const std::string_view text = padded_tape.str(i);
      // std::less_equal gives a total order even for pointers into different objects, where the
      // result of plain <= is unspecified, so this bounds check is well defined.
      const std::less_equal<const char*> le;
      EXPECT_TRUE(le(padded.data(), text.data()) && le(text.data() + text.size(), padded.data() + padded.size()))
          << c.lean << " node " << i;
    }
    // More than two kept strings, so the loop above has checked something in every case.
    EXPECT_GT(strings, 2u);
  }
}

}  // namespace
}  // namespace quavermix::ipc
