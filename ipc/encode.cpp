// Writers of every message, keys in declaration order, every key present.
#include <type_traits>

#include "ipc/codec.hpp"
#include "ipc/enum_names.hpp"
#include "ipc/json_writer.hpp"

namespace quavermix::ipc {

// Each to_string returns the table entry at the enumerator's value. A value outside its table
// falls back to the given enumerator: a Phase cast from 7 gives "connecting". The tables' views
// were made from string literals, so .data() points at a NUL-terminated string with static
// storage.
const char* to_string(Phase v) { return enum_name(v, kPhaseNames, Phase::Connecting).data(); }
const char* to_string(RepeatMode v) { return enum_name(v, kRepeatModeNames, RepeatMode::Off).data(); }
const char* to_string(Quality v) { return enum_name(v, kQualityNames, Quality::High).data(); }
const char* to_string(HomeSectionKind v) {
  return enum_name(v, kHomeSectionKindNames, HomeSectionKind::Recent).data();
}

namespace {

// The seven Track keys go out in declaration order. The cover_path key is written even when it
// holds no value, so a reader always finds every key.
void write(JsonWriter& w, const Track& t) {
  w.begin_object();
  w.key("uri"); w.string(t.uri);
  w.key("title"); w.string(t.title);
  w.key("artists"); w.string(t.artists);
  w.key("album"); w.string(t.album);
  w.key("duration_ms"); w.number(t.duration_ms);
  w.key("cover_path"); w.optional_string(t.cover_path);
  w.key("is_episode"); w.boolean(t.is_episode);
  w.end_object();
}

// Writes only the members, without braces. encode_line has already opened the object and written
// "type", so the state's keys sit beside "type" at the top level rather than inside a nested
// object.
void write_state_members(JsonWriter& w, const State& s) {
  w.key("phase"); w.string(to_string(s.phase));
  w.key("device_name"); w.string(s.device_name);
  w.key("user_name"); w.optional_string(s.user_name);
  w.key("track");
  // An absent track is written as an explicit null, not dropped, so the "track" key is always
  // present.
  if (s.track) write(w, *s.track); else w.null();
  w.key("playing"); w.boolean(s.playing);
  w.key("position_ms"); w.number(s.position_ms);
  w.key("position_stamp_ms"); w.number(s.position_stamp_ms);
  w.key("volume"); w.number(s.volume);
  w.key("shuffle"); w.boolean(s.shuffle);
  w.key("repeat"); w.string(to_string(s.repeat));
  w.key("output"); w.string(s.output);
  // Each output becomes an {id, label} object. An empty list still writes the key, with an empty
  // array.
  w.key("available_outputs");
  w.begin_array();
  for (const auto& o : s.available_outputs) {
    w.begin_object();
    w.key("id"); w.string(o.id);
    w.key("label"); w.string(o.label);
    w.end_object();
  }
  w.end_array();
  w.key("paused_for_game"); w.boolean(s.paused_for_game);
  w.key("sleep_timer_secs_left"); w.optional_number(s.sleep_timer_secs_left);
  w.key("sleep_timer_minutes"); w.optional_number(s.sleep_timer_minutes);
  w.key("output_device"); w.optional_string(s.output_device);
  w.key("quality"); w.string(to_string(s.quality));
  // Queue entries carry only uri, title and artists, a subset of the Track members written by
  // write(Track).
  w.key("queue");
  w.begin_array();
  for (const auto& q : s.queue) {
    w.begin_object();
    w.key("uri"); w.string(q.uri);
    w.key("title"); w.string(q.title);
    w.key("artists"); w.string(q.artists);
    w.end_object();
  }
  w.end_array();
  w.key("message"); w.optional_string(s.message);
}

void write(JsonWriter& w, const BrowseItem& i) {
  w.begin_object();
  w.key("id"); w.string(i.id);
  w.key("uri"); w.string(i.uri);
  w.key("name"); w.string(i.name);
  w.key("subtitle"); w.string(i.subtitle);
  w.key("cover_url"); w.optional_string(i.cover_url);
  w.end_object();
}

// Used for every BrowseItem list. The key and the array are written even for an empty vector, so
// list keys never go missing.
void write_items(JsonWriter& w, const char* key, const std::vector<BrowseItem>& items) {
  w.key(key);
  w.begin_array();
  for (const auto& i : items) write(w, i);
  w.end_array();
}

void write(JsonWriter& w, const BrowseResult& r) {
  w.begin_object();
  // Only the key is written here. Its value, the variant's tag, is the first thing each branch
  // below writes, so "kind" always precedes the variant's own keys.
  w.key("kind");
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, BrowseResult::Page>) {
          w.string("page");
          write_items(w, "items", v.items);
          w.key("total"); w.number(v.total);
          w.key("offset"); w.number(v.offset);
          w.key("next_cursor"); w.optional_string(v.next_cursor);
        } else if constexpr (std::is_same_v<T, BrowseResult::Search>) {
          w.string("search");
          write_items(w, "tracks", v.tracks);
          write_items(w, "playlists", v.playlists);
          write_items(w, "albums", v.albums);
          write_items(w, "artists", v.artists);
        } else if constexpr (std::is_same_v<T, BrowseResult::Ok>) {
          w.string("ok");
        } else if constexpr (std::is_same_v<T, BrowseResult::Home>) {
          w.string("home");
          w.key("user_name"); w.optional_string(v.user_name);
          w.key("sections");
          w.begin_array();
          for (const auto& s : v.sections) {
            w.begin_object();
            w.key("kind"); w.string(to_string(s.kind));
            write_items(w, "items", s.items);
            w.key("note"); w.optional_string(s.note);
            w.end_object();
          }
          w.end_array();
        } else if constexpr (std::is_same_v<T, BrowseResult::Cover>) {
          w.string("cover");
          w.key("url"); w.string(v.url);
          w.key("path"); w.string(v.path);
        } else {
          // This final else takes every alternative not matched above and writes it as "error".
          // Any such alternative must have a `message` member, or this lambda fails to compile for
          // it.
          w.string("error");
          w.key("message"); w.string(v.message);
        }
      },
      r.value);
  w.end_object();
}

void write(JsonWriter& w, const BrowseKind& k) {
  w.begin_object();
  w.key("kind");
  // Writes the tag as the value of "kind", then offset and limit. PlaylistTracks and AlbumTracks
  // write their keys by hand because their id key must come between the tag and offset.
  auto offset_limit = [&](const char* name, std::uint32_t offset, std::uint32_t limit) {
    w.string(name);
    w.key("offset"); w.number(offset);
    w.key("limit"); w.number(limit);
  };
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        using K = BrowseKind;
        if constexpr (std::is_same_v<T, K::SavedTracks>) {
          offset_limit("saved_tracks", v.offset, v.limit);
        } else if constexpr (std::is_same_v<T, K::Playlists>) {
          offset_limit("playlists", v.offset, v.limit);
        } else if constexpr (std::is_same_v<T, K::PlaylistTracks>) {
          w.string("playlist_tracks");
          w.key("playlist_id"); w.string(v.playlist_id);
          w.key("offset"); w.number(v.offset);
          w.key("limit"); w.number(v.limit);
        } else if constexpr (std::is_same_v<T, K::SavedAlbums>) {
          offset_limit("saved_albums", v.offset, v.limit);
        } else if constexpr (std::is_same_v<T, K::AlbumTracks>) {
          w.string("album_tracks");
          w.key("album_id"); w.string(v.album_id);
          w.key("offset"); w.number(v.offset);
          w.key("limit"); w.number(v.limit);
        } else if constexpr (std::is_same_v<T, K::Search>) {
          // Search has no offset. Its keys are query, then the types array of strings, then limit.
          w.string("search");
          w.key("query"); w.string(v.query);
          w.key("types");
          w.begin_array();
          for (const auto& t : v.types) w.string(t);
          w.end_array();
          w.key("limit"); w.number(v.limit);
        } else if constexpr (std::is_same_v<T, K::RecentlyPlayed>) {
          w.string("recently_played");
          w.key("limit"); w.number(v.limit);
        } else if constexpr (std::is_same_v<T, K::SavedShows>) {
          offset_limit("saved_shows", v.offset, v.limit);
        } else if constexpr (std::is_same_v<T, K::FollowedArtists>) {
          w.string("followed_artists");
          w.key("after"); w.optional_string(v.after);
          w.key("limit"); w.number(v.limit);
        } else if constexpr (std::is_same_v<T, K::Like>) {
          w.string("like");
          w.key("track_id"); w.string(v.track_id);
        } else if constexpr (std::is_same_v<T, K::Unlike>) {
          w.string("unlike");
          w.key("track_id"); w.string(v.track_id);
        } else if constexpr (std::is_same_v<T, K::Home>) {
          w.string("home");
          w.key("refresh"); w.boolean(v.refresh);
        } else if constexpr (std::is_same_v<T, K::ArtistAlbums>) {
          w.string("artist_albums");
          w.key("artist_id"); w.string(v.artist_id);
          w.key("limit"); w.number(v.limit);
        } else {
          // Every alternative not named above lands here and is written as "cover" with its url.
          w.string("cover");
          w.key("url"); w.string(v.url);
        }
      },
      k.value);
  w.end_object();
}

}  // namespace

std::string encode_line(const ServerMsg& msg) {
  std::string out;
  // 128 bytes is only a starting capacity; longer messages grow the string as usual.
  out.reserve(128);
  JsonWriter w(out);
  w.begin_object();
  w.key("type");
  // Any message that is not a State is taken as a BrowseReply; std::get throws
  // std::bad_variant_access if the variant holds some other alternative.
  if (const auto* s = std::get_if<State>(&msg.value)) {
    w.string("state");
    write_state_members(w, *s);
  } else {
    const auto& b = std::get<BrowseReply>(msg.value);
    w.string("browse");
    // A browse reply's keys come out as type, id, result. Result is a nested object that holds
    // kind followed by its variant's keys.
    w.key("id"); w.number(b.id);
    w.key("result"); write(w, b.result);
  }
  w.end_object();
  // The newline ends the message, so each encoded message is exactly one line. The fuzz targets
  // feed this output straight back to the readers.
  out.push_back('\n');
  return out;
}

std::string encode_line(const Command& cmd) {
  std::string out;
  out.reserve(128);
  JsonWriter w(out);
  w.begin_object();
  // As with ServerMsg, the tag key comes first, and each branch writes the tag's value before the
  // alternative's own keys. Alternatives that carry no data write only "cmd".
  w.key("cmd");
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        using C = Command;
        if constexpr (std::is_same_v<T, C::PlayPause>) w.string("play_pause");
        else if constexpr (std::is_same_v<T, C::Next>) w.string("next");
        else if constexpr (std::is_same_v<T, C::Prev>) w.string("prev");
        else if constexpr (std::is_same_v<T, C::SeekBy>) {
          w.string("seek_by");
          w.key("ms"); w.number(v.ms);
        } else if constexpr (std::is_same_v<T, C::VolumeUp>) w.string("volume_up");
        else if constexpr (std::is_same_v<T, C::VolumeDown>) w.string("volume_down");
        else if constexpr (std::is_same_v<T, C::SetShuffle>) {
          w.string("set_shuffle");
          w.key("on"); w.boolean(v.on);
        } else if constexpr (std::is_same_v<T, C::SetRepeat>) {
          w.string("set_repeat");
          w.key("mode"); w.string(to_string(v.mode));
        } else if constexpr (std::is_same_v<T, C::Quit>) w.string("quit");
        else if constexpr (std::is_same_v<T, C::Browse>) {
          w.string("browse");
          w.key("id"); w.number(v.id);
          // The BrowseKind object nests under "kind", so a browse command has the form {cmd, id,
          // kind: {kind, ...}}.
          w.key("kind"); write(w, v.kind);
        } else if constexpr (std::is_same_v<T, C::PlayTracks>) {
          w.string("play_tracks");
          w.key("uris");
          w.begin_array();
          for (const auto& u : v.uris) w.string(u);
          w.end_array();
          w.key("index"); w.number(v.index);
        } else if constexpr (std::is_same_v<T, C::PlayUri>) {
          w.string("play_uri");
          w.key("uri"); w.string(v.uri);
        } else if constexpr (std::is_same_v<T, C::SetOutputDevice>) {
          w.string("set_output_device");
          w.key("device"); w.optional_string(v.device);
        } else if constexpr (std::is_same_v<T, C::SetQuality>) {
          w.string("set_quality");
          w.key("quality"); w.string(to_string(v.quality));
        } else {
          // Every alternative not matched above is written as set_sleep_timer. Its minutes key is
          // present even when it holds no value.
          w.string("set_sleep_timer");
          w.key("minutes"); w.optional_number(v.minutes);
        }
      },
      cmd.value);
  w.end_object();
  out.push_back('\n');
  return out;
}

}  // namespace quavermix::ipc
