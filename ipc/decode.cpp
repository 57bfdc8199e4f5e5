// The strict readers. Each record is read from an object (keys in any order, unknown keys
// ignored, a known key at most once) or from an array of its values in declaration order with
// exactly one element per key. A reader fails the whole line on the first broken rule.
#include <array>
#include <limits>
#include <optional>

#include "ipc/codec.hpp"
#include "ipc/enum_names.hpp"
#include "ipc/json_tape.hpp"

namespace quavermix::ipc {
namespace {

using json::Kind;
using json::Tape;

// Carries the reason of the first broken rule; decode catches it and returns it as the Error text.
struct Invalid {
  const char* why;
};

[[noreturn]] void fail(const char* why) { throw Invalid{why}; }

class Reader;

// One value on the tape.
struct View {
  // Not owned: the View is only usable while the tape still holds the parse it points into.
  const Tape* tape;
  std::size_t i;

  const json::Node& node() const { return tape->node(i); }
  Kind kind() const { return node().kind; }
  bool is_null() const { return kind() == Kind::Null; }
  std::string_view str() const { return tape->str(i); }
  // Children of an array in order; of an object as key, value, key, value.
  template <class F>
  void each_element(F&& f) const {
    // The loop treats end(j) as the index just past j's subtree, so it jumps from one sibling to
    // the next, even over nested arrays or objects.
    for (std::size_t j = i + 1; j < tape->end(i); j = tape->end(j)) f(View{tape, j});
  }
  template <class F>
  void each_member(F&& f) const {
    // The key is the node at j and its value starts at j + 1; the next key follows the value's
    // whole subtree.
    for (std::size_t j = i + 1; j < tape->end(i);) {
      View key{tape, j}, value{tape, j + 1};
      f(key.str(), value);
      j = tape->end(j + 1);
    }
  }
};

// The values of one record's keys, by position in the record's declaration.
template <std::size_t N>
class Fields {
 public:
  // From an object: unknown keys are ignored, a known key may stand only once.
  Fields(View obj, const std::array<std::string_view, N>& names) {
    // Each key is compared with every name, and the first match stores the value by the name's
    // position.
    obj.each_member([&](std::string_view key, View value) {
      for (std::size_t k = 0; k < N; ++k) {
        if (key == names[k]) {
          if (values_[k]) fail("key twice");
          values_[k] = value;
          return;
        }
      }
    });
  }
  // From the elements of an array starting at `first`: exactly N of them.
  Fields(View arr, std::size_t first) {
    // The first `first` elements are skipped (the tag, for a union array), so the count must be
    // exactly first + N. Example: seek_by with one key needs ["seek_by", 500], two elements.
    if (arr.node().count() != first + N) fail("wrong number of array elements");
    std::size_t k = 0;
    arr.each_element([&](View v) {
      if (k >= first) values_[k - first] = v;
      ++k;
    });
  }

  std::optional<View> operator[](std::size_t k) const { return values_[k]; }

 private:
  // An empty slot means the key was absent.
  std::array<std::optional<View>, N> values_{};
};

// Absent and null are both refused as missing.
View required(std::optional<View> v) {
  if (!v || v->is_null()) fail("required key missing");
  return *v;
}

std::string read_string(View v) {
  if (v.kind() != Kind::String) fail("not a string");
  return std::string(v.str());
}

bool read_bool(View v) {
  if (v.kind() != Kind::Bool) fail("not a boolean");
  return v.node().boolean;
}

template <class T>
T read_int(View v) {
  // Example: volume read as uint8 from 300 fails with "out of range".
  if (v.kind() == Kind::Uint) {
    auto u = v.node().u64();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) fail("out of range");
    return static_cast<T>(u);
  }
  // An Int node is accepted only for signed targets and is checked against the target's minimum;
  // unsigned targets refuse it.
  if (v.kind() == Kind::Int) {
    auto s = v.node().i64();
    if constexpr (std::numeric_limits<T>::is_signed) {
      if (s < static_cast<std::int64_t>(std::numeric_limits<T>::min())) fail("out of range");
      return static_cast<T>(s);
    } else {
      fail("negative unsigned");
    }
  }
  // Any other kind, such as a string or fraction, is refused.
  fail("not an integer");
}

std::string req_string(std::optional<View> v) { return read_string(required(v)); }
bool req_bool(std::optional<View> v) { return read_bool(required(v)); }
template <class T>
T req_int(std::optional<View> v) {
  return read_int<T>(required(v));
}
// Absent or null gives no value, but a present value of the wrong kind still fails.
std::optional<std::string> opt_string(std::optional<View> v) {
  if (!v || v->is_null()) return std::nullopt;
  return read_string(*v);
}
std::optional<std::uint32_t> opt_u32(std::optional<View> v) {
  if (!v || v->is_null()) return std::nullopt;
  return read_int<std::uint32_t>(*v);
}

// The element type is whatever read_one returns, and the first bad element fails the whole list.
template <class F>
auto read_list(View v, F&& read_one) {
  if (v.kind() != Kind::Array) fail("not an array");
  std::vector<decltype(read_one(v))> out;
  out.reserve(v.node().count());
  v.each_element([&](View e) { out.push_back(read_one(e)); });
  return out;
}

// A plain enumeration: "name", or {"name":null}.
template <class E, std::size_t N>
E read_enum(View v, const std::array<std::string_view, N>& names) {
  std::string_view name;
  if (v.kind() == Kind::String) {
    name = v.str();
  } else if (v.kind() == Kind::Object && v.node().count() == 1) {
    View value{v.tape, v.i + 2};
    if (!value.is_null()) fail("enumeration object with a value");
    name = View{v.tape, v.i + 1}.str();
  } else {
    fail("not an enumeration");
  }
  // The enum value is the name's position, so each names array must follow the enumeration's
  // declaration order.
  for (std::size_t k = 0; k < N; ++k)
    if (names[k] == name) return static_cast<E>(k);
  fail("unknown enumeration value");
}

// A record read as an object or as an array of its values.
template <std::size_t N>
Fields<N> record(View v, const std::array<std::string_view, N>& names) {
  if (v.kind() == Kind::Object) return Fields<N>(v, names);
  if (v.kind() == Kind::Array) return Fields<N>(v, 0);
  fail("not a record");
}

// A tagged union: the variant index and the variant's values.
struct Tagged {
  std::size_t variant;
  View value;
  bool is_array;
};

// In an object, the tag key may stand anywhere; in an array, the first element is the tag. Only
// nested unions (browse kinds and results) also accept a numeric variant index, e.g. [2] for "ok".
template <std::size_t V>
Tagged tagged(View v, const char* tag, const std::array<std::string_view, V>& variants, bool nested) {
  std::optional<View> tag_value;
  if (v.kind() == Kind::Object) {
    v.each_member([&](std::string_view key, View value) {
      if (key == tag) {
        if (tag_value) fail("tag twice");
        tag_value = value;
      }
    });
  } else if (v.kind() == Kind::Array) {
    if (v.node().count() == 0) fail("empty array");
    tag_value = View{v.tape, v.i + 1};
  } else {
    fail("not an object");
  }
  if (!tag_value) fail("no tag");
  const View t = *tag_value;
  if (t.kind() == Kind::String) {
    for (std::size_t k = 0; k < V; ++k)
      if (variants[k] == t.str()) return {k, v, v.kind() == Kind::Array};
    fail("unknown variant");
  }
  if (nested && t.kind() == Kind::Uint) {
    if (t.node().u64() >= V) fail("variant index out of range");
    return {static_cast<std::size_t>(t.node().u64()), v, v.kind() == Kind::Array};
  }
  fail("tag is not a name");
}

// The variant's own keys, from the union's object (tag skipped) or array (after the tag).
template <std::size_t N>
Fields<N> variant_fields(const Tagged& t, const std::array<std::string_view, N>& names) {
  if (t.is_array) return Fields<N>(t.value, 1);
  return Fields<N>(t.value, names);
}

void unit_variant(const Tagged& t) {
  // In array form a unit variant is the tag alone; in object form, extra keys are ignored.
  if (t.is_array && t.value.node().count() != 1) fail("wrong number of array elements");
}

BrowseItem read_item(View v) {
  auto f = record<5>(v, {"id", "uri", "name", "subtitle", "cover_url"});
  // cover_url is the only optional field of an item.
  return {req_string(f[0]), req_string(f[1]), req_string(f[2]), req_string(f[3]), opt_string(f[4])};
}

std::vector<BrowseItem> read_items(std::optional<View> v) { return read_list(required(v), read_item); }

Track read_track(View v) {
  auto f = record<7>(v, {"uri", "title", "artists", "album", "duration_ms", "cover_path", "is_episode"});
  Track t;
  t.uri = req_string(f[0]);
  t.title = req_string(f[1]);
  t.artists = req_string(f[2]);
  t.album = req_string(f[3]);
  t.duration_ms = req_int<std::uint32_t>(f[4]);
  t.cover_path = opt_string(f[5]);
  t.is_episode = req_bool(f[6]);
  return t;
}

// f is indexed by kStateKeys positions.
State read_state(const Fields<19>& f) {
  State s;
  s.phase = read_enum<Phase>(required(f[0]), kPhaseNames);
  s.device_name = req_string(f[1]);
  s.user_name = opt_string(f[2]);
  // A track that is absent or null leaves none; one that is present must be a full valid track.
  if (f[3] && !f[3]->is_null()) s.track = read_track(*f[3]);
  s.playing = req_bool(f[4]);
  s.position_ms = req_int<std::uint32_t>(f[5]);
  s.position_stamp_ms = req_int<std::uint64_t>(f[6]);
  s.volume = req_int<std::uint8_t>(f[7]);
  s.shuffle = req_bool(f[8]);
  s.repeat = read_enum<RepeatMode>(required(f[9]), kRepeatModeNames);
  s.output = req_string(f[10]);
  s.available_outputs = read_list(required(f[11]), [](View e) {
    auto o = record<2>(e, {"id", "label"});
    return AudioOutput{req_string(o[0]), req_string(o[1])};
  });
  s.paused_for_game = req_bool(f[12]);
  s.sleep_timer_secs_left = opt_u32(f[13]);
  s.sleep_timer_minutes = opt_u32(f[14]);
  s.output_device = opt_string(f[15]);
  // Default keys: absent takes the default, null is refused.
  if (f[16]) s.quality = read_enum<Quality>(*f[16], kQualityNames);
  if (f[17]) s.queue = read_list(*f[17], [](View e) {
      auto q = record<3>(e, {"uri", "title", "artists"});
      return QueueEntry{req_string(q[0]), req_string(q[1]), req_string(q[2])};
    });
  s.message = opt_string(f[18]);
  return s;
}

// This order fixes both the indexes read_state uses and the element order of the array form.
constexpr std::array<std::string_view, 19> kStateKeys{
    "phase",           "device_name",           "user_name",           "track",
    "playing",         "position_ms",           "position_stamp_ms",   "volume",
    "shuffle",         "repeat",                "output",              "available_outputs",
    "paused_for_game", "sleep_timer_secs_left", "sleep_timer_minutes", "output_device",
    "quality",         "queue",                 "message"};

// The case numbers are positions in `variants`.
BrowseResult read_result(View v) {
  static constexpr std::array<std::string_view, 6> variants{"page", "search", "ok", "home", "cover", "error"};
  Tagged t = tagged(v, "kind", variants, true);
  switch (t.variant) {
    case 0: {
      auto f = variant_fields<4>(t, {"items", "total", "offset", "next_cursor"});
      return {BrowsePage{read_items(f[0]), req_int<std::uint32_t>(f[1]), req_int<std::uint32_t>(f[2]),
                         opt_string(f[3])}};
    }
    case 1: {
      auto f = variant_fields<4>(t, {"tracks", "playlists", "albums", "artists"});
      return {BrowseSearchResults{read_items(f[0]), read_items(f[1]), read_items(f[2]), read_items(f[3])}};
    }
    // "ok" carries no keys.
    case 2:
      unit_variant(t);
      return {BrowseResult::Ok{}};
    case 3: {
      auto f = variant_fields<2>(t, {"user_name", "sections"});
      HomeFeed h;
      h.user_name = opt_string(f[0]);
      h.sections = read_list(required(f[1]), [](View e) {
        auto s = record<3>(e, {"kind", "items", "note"});
        return HomeSection{read_enum<HomeSectionKind>(required(s[0]), kHomeSectionKindNames), read_items(s[1]),
                           opt_string(s[2])};
      });
      return {std::move(h)};
    }
    case 4: {
      auto f = variant_fields<2>(t, {"url", "path"});
      return {BrowseResult::Cover{req_string(f[0]), req_string(f[1])}};
    }
    // Index 5, "error": tagged never returns an index at or past the six names.
    default: {
      auto f = variant_fields<1>(t, {"message"});
      return {BrowseResult::Error{req_string(f[0])}};
    }
  }
}

BrowseKind read_kind(View v) {
  static constexpr std::array<std::string_view, 14> variants{
      "saved_tracks", "playlists", "playlist_tracks", "saved_albums", "album_tracks",
      "search",       "recently_played", "saved_shows", "followed_artists", "like",
      "unlike",       "home",      "artist_albums",   "cover"};
  using K = BrowseKind;
  Tagged t = tagged(v, "kind", variants, true);
  // Shared by the four kinds whose only keys are offset and limit.
  auto offset_limit = [&]() {
    auto f = variant_fields<2>(t, {"offset", "limit"});
    return std::pair{req_int<std::uint32_t>(f[0]), req_int<std::uint32_t>(f[1])};
  };
  switch (t.variant) {
    case 0: { auto [o, l] = offset_limit(); return {K::SavedTracks{o, l}}; }
    case 1: { auto [o, l] = offset_limit(); return {K::Playlists{o, l}}; }
    case 2: {
      auto f = variant_fields<3>(t, {"playlist_id", "offset", "limit"});
      return {K::PlaylistTracks{req_string(f[0]), req_int<std::uint32_t>(f[1]), req_int<std::uint32_t>(f[2])}};
    }
    case 3: { auto [o, l] = offset_limit(); return {K::SavedAlbums{o, l}}; }
    case 4: {
      auto f = variant_fields<3>(t, {"album_id", "offset", "limit"});
      return {K::AlbumTracks{req_string(f[0]), req_int<std::uint32_t>(f[1]), req_int<std::uint32_t>(f[2])}};
    }
    case 5: {
      auto f = variant_fields<3>(t, {"query", "types", "limit"});
      // types must be an array of strings.
      return {K::Search{req_string(f[0]), read_list(required(f[1]), read_string), req_int<std::uint32_t>(f[2])}};
    }
    case 6: {
      auto f = variant_fields<1>(t, {"limit"});
      return {K::RecentlyPlayed{req_int<std::uint32_t>(f[0])}};
    }
    case 7: { auto [o, l] = offset_limit(); return {K::SavedShows{o, l}}; }
    case 8: {
      auto f = variant_fields<2>(t, {"after", "limit"});
      // after is optional, so a first page has none.
      return {K::FollowedArtists{opt_string(f[0]), req_int<std::uint32_t>(f[1])}};
    }
    case 9: { auto f = variant_fields<1>(t, {"track_id"}); return {K::Like{req_string(f[0])}}; }
    case 10: { auto f = variant_fields<1>(t, {"track_id"}); return {K::Unlike{req_string(f[0])}}; }
    case 11: { auto f = variant_fields<1>(t, {"refresh"}); return {K::Home{req_bool(f[0])}}; }
    case 12: {
      auto f = variant_fields<2>(t, {"artist_id", "limit"});
      return {K::ArtistAlbums{req_string(f[0]), req_int<std::uint32_t>(f[1])}};
    }
    // Index 13, "cover".
    default: { auto f = variant_fields<1>(t, {"url"}); return {K::Cover{req_string(f[0])}}; }
  }
}

Command read_command_value(View v) {
  static constexpr std::array<std::string_view, 15> variants{
      "play_pause", "next", "prev", "seek_by", "volume_up", "volume_down", "set_shuffle", "set_repeat",
      "quit", "browse", "play_tracks", "play_uri", "set_output_device", "set_quality", "set_sleep_timer"};
  using C = Command;
  // Not nested, so a command's tag must be a name; a numeric index is refused.
  Tagged t = tagged(v, "cmd", variants, false);
  switch (t.variant) {
    case 0: unit_variant(t); return {C::PlayPause{}};
    case 1: unit_variant(t); return {C::Next{}};
    case 2: unit_variant(t); return {C::Prev{}};
    case 3: { auto f = variant_fields<1>(t, {"ms"}); return {C::SeekBy{req_int<std::int32_t>(f[0])}}; }
    case 4: unit_variant(t); return {C::VolumeUp{}};
    case 5: unit_variant(t); return {C::VolumeDown{}};
    case 6: { auto f = variant_fields<1>(t, {"on"}); return {C::SetShuffle{req_bool(f[0])}}; }
    case 7: {
      auto f = variant_fields<1>(t, {"mode"});
      return {C::SetRepeat{read_enum<RepeatMode>(required(f[0]), kRepeatModeNames)}};
    }
    case 8: unit_variant(t); return {C::Quit{}};
    case 9: {
      auto f = variant_fields<2>(t, {"id", "kind"});
      // The browse kind is a nested union, read by read_kind.
      return {BrowseRequest{req_int<std::uint64_t>(f[0]), read_kind(required(f[1]))}};
    }
    case 10: {
      auto f = variant_fields<2>(t, {"uris", "index"});
      return {C::PlayTracks{read_list(required(f[0]), read_string), req_int<std::uint32_t>(f[1])}};
    }
    case 11: { auto f = variant_fields<1>(t, {"uri"}); return {C::PlayUri{req_string(f[0])}}; }
    // An absent or null device gives no device.
    case 12: { auto f = variant_fields<1>(t, {"device"}); return {C::SetOutputDevice{opt_string(f[0])}}; }
    case 13: {
      auto f = variant_fields<1>(t, {"quality"});
      return {C::SetQuality{read_enum<Quality>(required(f[0]), kQualityNames)}};
    }
    // An absent or null minutes gives no timer.
    default: { auto f = variant_fields<1>(t, {"minutes"}); return {C::SetSleepTimer{opt_u32(f[0])}}; }
  }
}

ServerMsg read_server_value(View v) {
  static constexpr std::array<std::string_view, 2> variants{"state", "browse"};
  // Not nested either: the tag must be "state" or "browse".
  Tagged t = tagged(v, "type", variants, false);
  // The state variant's 19 keys come from kStateKeys.
  if (t.variant == 0) return {read_state(variant_fields<19>(t, kStateKeys))};
  auto f = variant_fields<2>(t, {"id", "result"});
  return {BrowseReply{req_int<std::uint64_t>(f[0]), read_result(required(f[1]))}};
}

// What the readers above look at, so that a parse keeps that and nothing else. Each key list is
// a record's or variant's in declaration order, as the array form takes its values; variants
// with the same keys are listed once.
using json::Shape;

// Built once on first call, then reused for every parse.
const Shape& browse_result_shape() {
  static const Shape shape = [] {
    // The item shape is reused by every list of items.
    Shape items = json::list(json::record({{"id"}, {"uri"}, {"name"}, {"subtitle"}, {"cover_url"}}));
    Shape sections = json::list(json::record({{"kind", json::enumeration()}, {"items", items}, {"note"}}));
    // Key lists follow read_result's variant order; "ok" has none.
    return json::tagged("kind", {
                                    {{"items", items}, {"total"}, {"offset"}, {"next_cursor"}},
                                    {{"tracks", items}, {"playlists", items}, {"albums", items}, {"artists", items}},
                                    {},
                                    {{"user_name"}, {"sections", sections}},
                                    {{"url"}, {"path"}},
                                    {{"message"}},
                                });
  }();
  return shape;
}

const Shape& server_msg_shape() {
  static const Shape shape = [] {
    Shape track =
        json::record({{"uri"}, {"title"}, {"artists"}, {"album"}, {"duration_ms"}, {"cover_path"}, {"is_episode"}});
    Shape outputs = json::list(json::record({{"id"}, {"label"}}));
    Shape queue = json::list(json::record({{"uri"}, {"title"}, {"artists"}}));
    return json::tagged("type", {
                                    {{"phase", json::enumeration()},
                                     {"device_name"},
                                     {"user_name"},
                                     {"track", track},
                                     {"playing"},
                                     {"position_ms"},
                                     {"position_stamp_ms"},
                                     {"volume"},
                                     {"shuffle"},
                                     {"repeat", json::enumeration()},
                                     {"output"},
                                     {"available_outputs", outputs},
                                     {"paused_for_game"},
                                     {"sleep_timer_secs_left"},
                                     {"sleep_timer_minutes"},
                                     {"output_device"},
                                     {"quality", json::enumeration()},
                                     {"queue", queue},
                                     {"message"}},
                                    {{"id"}, {"result", browse_result_shape()}},
                                });
  }();
  return shape;
}

const Shape& command_shape() {
  static const Shape shape = [] {
    Shape strings = json::list({});
    // Fourteen kinds collapse to ten key lists: the four offset/limit kinds share one, and like
    // and unlike share another.
    Shape kind = json::tagged("kind", {
                                          {{"offset"}, {"limit"}},
                                          {{"playlist_id"}, {"offset"}, {"limit"}},
                                          {{"album_id"}, {"offset"}, {"limit"}},
                                          {{"query"}, {"types", strings}, {"limit"}},
                                          {{"limit"}},
                                          {{"after"}, {"limit"}},
                                          {{"track_id"}},
                                          {{"refresh"}},
                                          {{"artist_id"}, {"limit"}},
                                          {{"url"}},
                                      });
    // The six unit commands share the empty list, so fifteen commands give ten lists.
    return json::tagged("cmd", {
                                   {},
                                   {{"ms"}},
                                   {{"on"}},
                                   {{"mode", json::enumeration()}},
                                   {{"id"}, {"kind", kind}},
                                   {{"uris", strings}, {"index"}},
                                   {{"uri"}},
                                   {{"device"}},
                                   {{"quality", json::enumeration()}},
                                   {{"minutes"}},
                               });
  }();
  return shape;
}

template <class T, class F>
Result<T> decode(std::string_view line, Tape& tape, const Shape& shape, F&& read) {
  // A line the parser refuses yields "invalid JSON" before any reader runs.
  if (!tape.parse(line, shape)) return Error{"invalid JSON"};
  try {
    return read(View{&tape, 0});
  } catch (const Invalid& e) {
    return Error{e.why};
  }
}

// One tape per thread, reused line after line.
template <class T, class F>
Result<T> decode(std::string_view line, const Shape& shape, F&& read) {
  // Each thread keeps one tape across calls.
  thread_local Tape tape;
  struct Trim {
    Tape& t;
    // Runs after the Result has been built from the tape, so trimming cannot affect the returned
    // value.
    ~Trim() { t.release_if_large(); }
  } trim{tape};
  return decode<T>(line, tape, shape, read);
}

}  // namespace

Result<Command> read_command(std::string_view line) {
  return decode<Command>(line, command_shape(), read_command_value);
}

Result<ServerMsg> read_server_msg(std::string_view line) {
  return decode<ServerMsg>(line, server_msg_shape(), read_server_value);
}

Result<BrowseResult> read_browse_result(std::string_view text) {
  return decode<BrowseResult>(text, browse_result_shape(), read_result);
}

// The caller's tape keeps the parse afterwards and is never trimmed here.
Result<Command> read_command_with(std::string_view line, Tape& tape) {
  return decode<Command>(line, tape, command_shape(), read_command_value);
}

Result<ServerMsg> read_server_msg_with(std::string_view line, Tape& tape) {
  return decode<ServerMsg>(line, tape, server_msg_shape(), read_server_value);
}

}  // namespace quavermix::ipc
