// The messages that pass between quavermixd and quavermix-ui: Command (UI to daemon) and
// ServerMsg (daemon to UI), with every record beneath them. Plain values that own their data;
// the line codec in codec.hpp writes and reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quavermix::ipc {

// Written by its wire name; Ready appears as "ready" in the state line the tests encode.
enum class Phase : std::uint8_t { WaitingForLogin, Connecting, Ready };
// Written as "off" and so on in a state line; a set_repeat command also reads the mode as a
// one-key object such as {"track":null}, and drops an empty object, two keys or a non-null value.
enum class RepeatMode : std::uint8_t { Off, Context, Track };
// Written in snake case, VeryHigh as "very_high"; a set_quality command that gives the number 2
// instead of a name is dropped.
enum class Quality : std::uint8_t { Normal, High, VeryHigh };
// The reader drops a home section whose kind is a name outside this list, such as "unknown".
enum class HomeSectionKind : std::uint8_t {
  Recent,
  MadeForToday,
  ArtistRadio,
  NewFromArtists,
  BestOf,
  AlbumsForYou,
  TopTracks,
  TopArtists,
  Playlists,
  Albums,
  FollowedArtists,
};

// Written as an object with its members in declaration order; an empty cover_path is written as
// null.
struct Track {
  std::string uri;
  std::string title;
  std::string artists;
  std::string album;
  std::uint32_t duration_ms = 0;
  std::optional<std::string> cover_path;
  bool is_episode = false;
  bool operator==(const Track&) const = default;
};

// Written with uri, title and artists in that order; quotes and backslashes in these fields
// survive a round trip through the codec.
struct QueueEntry {
  std::string uri;
  std::string title;
  std::string artists;
  bool operator==(const QueueEntry&) const = default;
};

// Written as {"id":...,"label":...}, one object per entry of State::available_outputs.
struct AudioOutput {
  std::string id;
  std::string label;
  bool operator==(const AudioOutput&) const = default;
};

// Encoded with "type":"state" followed by its members in declaration order. On reading, a missing
// quality, queue or track falls back to these defaults, while a missing playing, a null quality or
// a volume above 255 drops the whole line.
struct State {
  Phase phase = Phase::Connecting;
  std::string device_name;
  std::optional<std::string> user_name;
  std::optional<Track> track;
  bool playing = false;
  std::uint32_t position_ms = 0;
  std::uint64_t position_stamp_ms = 0;
  // One byte on the wire as well: a state line with volume 256 is dropped rather than wrapped.
  std::uint8_t volume = 0;
  bool shuffle = false;
  RepeatMode repeat = RepeatMode::Off;
  std::string output;
  std::vector<AudioOutput> available_outputs;
  bool paused_for_game = false;
  std::optional<std::uint32_t> sleep_timer_secs_left;
  std::optional<std::uint32_t> sleep_timer_minutes;
  std::optional<std::string> output_device;
  Quality quality = Quality::High;
  std::vector<QueueEntry> queue;
  std::optional<std::string> message;

  // Position at `now` (ms since the epoch): extrapolated while playing, capped at the track's
  // length when there is a track.
  std::uint32_t estimate_position_ms(std::uint64_t now) const;
  bool operator==(const State&) const = default;
};

struct BrowseItem {
  std::string id;
  std::string uri;
  std::string name;
  std::string subtitle;
  std::optional<std::string> cover_url;
  bool operator==(const BrowseItem&) const = default;
};

// An empty next_cursor is written as null, so an empty page reads
// {"items":[],"total":0,"offset":0,"next_cursor":null}.
struct BrowsePage {
  std::vector<BrowseItem> items;
  std::uint32_t total = 0;
  std::uint32_t offset = 0;
  std::optional<std::string> next_cursor;
  bool operator==(const BrowsePage&) const = default;
};

struct BrowseSearchResults {
  std::vector<BrowseItem> tracks;
  std::vector<BrowseItem> playlists;
  std::vector<BrowseItem> albums;
  std::vector<BrowseItem> artists;
  bool operator==(const BrowseSearchResults&) const = default;
};

struct HomeSection {
  HomeSectionKind kind = HomeSectionKind::Recent;
  std::vector<BrowseItem> items;
  std::optional<std::string> note;
  bool operator==(const HomeSection&) const = default;
};

struct HomeFeed {
  std::optional<std::string> user_name;
  std::vector<HomeSection> sections;
  bool operator==(const HomeFeed&) const = default;
};

// The order of alternatives in Value matters, because the reader accepts an index in place of the
// kind name: kind 5 reads as Error, and 6, past the end, is dropped.
struct BrowseResult {
  using Page = BrowsePage;
  using Search = BrowseSearchResults;
  // A result with no data, written as {"kind":"ok"} alone.
  struct Ok {
    bool operator==(const Ok&) const = default;
  };
  using Home = HomeFeed;
  struct Cover {
    std::string url;
    std::string path;
    bool operator==(const Cover&) const = default;
  };
  struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
  };
  using Value = std::variant<Page, Search, Ok, Home, Cover, Error>;

  Value value;
  bool operator==(const BrowseResult&) const = default;
};

struct BrowseReply {
  std::uint64_t id = 0;
  BrowseResult result;
  bool operator==(const BrowseReply&) const = default;
};

// Each alternative is written as an object whose "kind" is its snake_case name followed by its
// fields. The reader also accepts the alternative's index, such as 4 for AlbumTracks or 13 for
// Cover, and drops 14, -1 or a missing kind.
struct BrowseKind {
  struct SavedTracks {
    std::uint32_t offset = 0, limit = 0;
    bool operator==(const SavedTracks&) const = default;
  };
  struct Playlists {
    std::uint32_t offset = 0, limit = 0;
    bool operator==(const Playlists&) const = default;
  };
  struct PlaylistTracks {
    std::string playlist_id;
    std::uint32_t offset = 0, limit = 0;
    bool operator==(const PlaylistTracks&) const = default;
  };
  struct SavedAlbums {
    std::uint32_t offset = 0, limit = 0;
    bool operator==(const SavedAlbums&) const = default;
  };
  struct AlbumTracks {
    std::string album_id;
    std::uint32_t offset = 0, limit = 0;
    bool operator==(const AlbumTracks&) const = default;
  };
  struct Search {
    std::string query;
    std::vector<std::string> types;
    std::uint32_t limit = 0;
    bool operator==(const Search&) const = default;
  };
  struct RecentlyPlayed {
    std::uint32_t limit = 0;
    bool operator==(const RecentlyPlayed&) const = default;
  };
  struct SavedShows {
    std::uint32_t offset = 0, limit = 0;
    bool operator==(const SavedShows&) const = default;
  };
  struct FollowedArtists {
    // An empty value is written as null, and a missing after reads back as empty.
    std::optional<std::string> after;
    std::uint32_t limit = 0;
    bool operator==(const FollowedArtists&) const = default;
  };
  struct Like {
    std::string track_id;
    bool operator==(const Like&) const = default;
  };
  struct Unlike {
    std::string track_id;
    bool operator==(const Unlike&) const = default;
  };
  struct Home {
    bool refresh = false;
    bool operator==(const Home&) const = default;
  };
  struct ArtistAlbums {
    std::string artist_id;
    std::uint32_t limit = 0;
    bool operator==(const ArtistAlbums&) const = default;
  };
  struct Cover {
    std::string url;
    bool operator==(const Cover&) const = default;
  };
  using Value = std::variant<SavedTracks, Playlists, PlaylistTracks, SavedAlbums, AlbumTracks, Search,
                             RecentlyPlayed, SavedShows, FollowedArtists, Like, Unlike, Home,
                             ArtistAlbums, Cover>;

  Value value;
  bool operator==(const BrowseKind&) const = default;
};

// Sent as "cmd":"browse" with id and kind nested, or in array form as ["browse", id, [index,
// fields...]]. Every uint64 id up to 18446744073709551615 is read; one more drops the command.
struct BrowseRequest {
  std::uint64_t id = 0;
  BrowseKind kind;
  bool operator==(const BrowseRequest&) const = default;
};

struct Command {
// Declares an alternative with no data and defaulted equality. The reader ignores any other keys
// on such a command, even repeated ones.
#define QUAVERMIX_EMPTY_VARIANT(Name) \
  struct Name {                       \
    bool operator==(const Name&) const = default; \
  }
  QUAVERMIX_EMPTY_VARIANT(PlayPause);
  QUAVERMIX_EMPTY_VARIANT(Next);
  QUAVERMIX_EMPTY_VARIANT(Prev);
  // ms must be a plain integer in int32 range. -2147483648 is read, while 2147483648, -0, 1.5,
  // 1e3, 01, null, a string or a missing ms drop the command.
  struct SeekBy {
    std::int32_t ms = 0;
    bool operator==(const SeekBy&) const = default;
  };
  QUAVERMIX_EMPTY_VARIANT(VolumeUp);
  QUAVERMIX_EMPTY_VARIANT(VolumeDown);
  struct SetShuffle {
    bool on = false;
    bool operator==(const SetShuffle&) const = default;
  };
  struct SetRepeat {
    RepeatMode mode = RepeatMode::Off;
    bool operator==(const SetRepeat&) const = default;
  };
  QUAVERMIX_EMPTY_VARIANT(Quit);
#undef QUAVERMIX_EMPTY_VARIANT
  using Browse = BrowseRequest;
  struct PlayTracks {
    std::vector<std::string> uris;
    std::uint32_t index = 0;
    bool operator==(const PlayTracks&) const = default;
  };
  struct PlayUri {
    std::string uri;
    bool operator==(const PlayUri&) const = default;
  };
  // An empty device is written as "device":null.
  struct SetOutputDevice {
    std::optional<std::string> device;
    bool operator==(const SetOutputDevice&) const = default;
  };
  struct SetQuality {
    Quality quality = Quality::High;
    bool operator==(const SetQuality&) const = default;
  };
  // An empty value is written as null; both null and a missing minutes read back as empty, and the
  // full uint32 range is accepted.
  struct SetSleepTimer {
    std::optional<std::uint32_t> minutes;
    bool operator==(const SetSleepTimer&) const = default;
  };
  using Value = std::variant<PlayPause, Next, Prev, SeekBy, VolumeUp, VolumeDown, SetShuffle, SetRepeat,
                             Quit, Browse, PlayTracks, PlayUri, SetOutputDevice, SetQuality,
                             SetSleepTimer>;

  Value value;
  bool operator==(const Command&) const = default;
};

// Encoded with a "type" key of "state" or "browse"; a numeric type is dropped.
struct ServerMsg {
  using State = ipc::State;
  using Browse = BrowseReply;
  using Value = std::variant<State, Browse>;

  Value value;
  bool operator==(const ServerMsg&) const = default;
};

// Names of the plain enumerations as they are written on the wire.
const char* to_string(Phase v);
const char* to_string(RepeatMode v);
const char* to_string(Quality v);
const char* to_string(HomeSectionKind v);

}  // namespace quavermix::ipc
