/*
 * Turns engine JSON events into State changes and an EngineUpdate for the event loop. handle logs
 * the first item it sees and turns the engine's "command requires authentication" error into
 * login_required. Otherwise it lets apply dispatch on the event's type string and copies any
 * top-level volume into the update. apply writes through StateWatch::modify using
 * parse_engine_track and the small readers here. On a missing key or a wrong JSON kind, these
 * readers return empty or nothing instead of failing.
 */
#include "daemon/ostinar/event_handler.hpp"

#include <algorithm>
#include <array>
#include <boost/json/serialize.hpp>
#include <string>
#include <string_view>

#include "daemon/base/log.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {
namespace {

namespace json = boost::json;

// Null-tolerant lookup, so lookups like member(member(x, "a"), "b") can be chained; any missing
// step or non-object gives null.
const json::value* member(const json::value* v, std::string_view key) {
  if (!v || !v->is_object()) return nullptr;
  return v->get_object().if_contains(key);
}

const json::value* member(const json::value& v, std::string_view key) { return member(&v, key); }

// Missing or non-string values read as an empty string, which the callers treat as absent.
std::string text_of(const json::value* v) {
  if (!v || !v->is_string()) return {};
  return std::string(v->get_string());
}

// x."decorations"."identity"."name"
std::string name_of(const json::value* x) {
  return text_of(member(member(member(x, "decorations"), "identity"), "name"));
}

// Sizes are tried in the order large, default, xlarge, small, whatever the list's own order; for
// example, [{small}, {xlarge}] picks xlarge. With none of these sizes the first entry is used.
// Gives nothing for an empty array or when the chosen entry has no string url.
std::optional<std::string> cover_url(const json::value* covers) {
  if (!covers || !covers->is_array() || covers->get_array().empty()) return std::nullopt;
  const auto& list = covers->get_array();
  const json::value* chosen = nullptr;
  for (std::string_view size : std::array<std::string_view, 4>{"large", "default", "xlarge", "small"}) {
    auto it = std::find_if(list.begin(), list.end(), [&](const json::value& c) {
      const json::value* s = member(c, "size");
      return s && s->is_string() && s->get_string() == size;
    });
    if (it != list.end()) {
      chosen = &*it;
      break;
    }
  }
  if (!chosen) chosen = &list.front();
  const json::value* url = member(chosen, "url");
  if (!url || !url->is_string()) return std::nullopt;
  return std::string(url->get_string());
}

// Entries without an "item", or whose item gives no track, are skipped, so the queue can be
// shorter than "upcoming".
std::vector<ipc::QueueEntry> queue_entries(const json::value* upcoming) {
  std::vector<ipc::QueueEntry> out;
  if (!upcoming || !upcoming->is_array()) return out;
  for (const auto& e : upcoming->get_array()) {
    const json::value* item = member(e, "item");
    if (!item) continue;
    if (auto t = parse_engine_track(*item))
      out.push_back({std::move(t->uri), std::move(t->title), std::move(t->artists)});
  }
  return out;
}

// Clamps before narrowing, so 250 becomes 100 instead of wrapping in the 8-bit field.
void apply_volume(ipc::State& state, std::uint64_t v) {
  state.volume = static_cast<std::uint8_t>(std::min<std::uint64_t>(v, 100));
}

// A JSON number that is a non-negative integer, as the engine writes counts and times.
std::optional<std::uint64_t> json_unsigned(const json::value* v) {
  if (!v) return std::nullopt;
  if (v->is_uint64()) return v->get_uint64();
  // Negative integers and doubles give nothing; for example, 1500.0 is not read as a count.
  if (v->is_int64() && v->get_int64() >= 0) return static_cast<std::uint64_t>(v->get_int64());
  return std::nullopt;
}

}  // namespace

// Reads uri and name, then joins the names of the creator entities with ", ", skipping unnamed
// ones; creators A, unnamed, B give "A, B". An episode without creators takes the album (parent
// entity) name as its artists. duration_ms is narrowed to 32 bits.
std::optional<ipc::Track> parse_engine_track(const json::value& item) {
  ipc::Track t;
  t.uri = text_of(member(item, "uri"));
  t.title = name_of(&item);
  if (t.uri.empty() && t.title.empty()) return std::nullopt;
  const json::value* decorations = member(item, "decorations");
  if (const json::value* creators = member(decorations, "creators"); creators && creators->is_array()) {
    for (const auto& c : creators->get_array()) {
      std::string name = name_of(member(c, "entity"));
      if (name.empty()) continue;
      if (!t.artists.empty()) t.artists += ", ";
      t.artists += name;
    }
  }
  t.album = name_of(member(member(decorations, "parent"), "entity"));
  const json::value* type = member(item, "entity_type");
  t.is_episode = type && type->is_string() && type->get_string() == "episode";
  if (t.artists.empty() && t.is_episode) t.artists = t.album;
  if (auto d = json_unsigned(member(member(decorations, "playback"), "duration_ms"))) {
    t.duration_ms = static_cast<std::uint32_t>(*d);
  }
  return t;
}

namespace {

// Sets State.track from an item; a newly seen track with a cover image asks for it in `cover`.
void engine_item_to_track(std::optional<CoverRequest>& cover, ipc::State& state, const json::value& item) {
  if (!item.is_object()) return;
  auto track = parse_engine_track(item);
  if (!track) return;
  // Same uri as the current track: the metadata is refreshed, but the cover_path already fetched
  // is kept, no cover is asked for again and the message stays.
  if (state.track && state.track->uri == track->uri) {
    track->cover_path = std::move(state.track->cover_path);
    state.track = std::move(*track);
    return;
  }
  // A different track clears any shown message, such as an earlier engine error.
  state.message.reset();
  if (auto url = cover_url(member(member(member(item, "decorations"), "visual_identity"), "cover"))) {
    cover = CoverRequest{track->uri, std::move(*url)};
  }
  state.track = std::move(*track);
}

void parse_engine_status(ipc::State& state, const json::value& status) {
  if (!status.is_string()) return;
  // "buffering" counts as playing; every other status string, for example "paused", means not
  // playing.
  state.playing = status.get_string() == "playing" || status.get_string() == "buffering";
}

void parse_engine_position(ipc::State& state, const json::value& position) {
  auto ms = json_unsigned(member(position, "position_ms"));
  auto stamp = json_unsigned(member(position, "timestamp_ms"));
  // Both numbers are needed and are set together, so position and stamp always stay a matching
  // pair.
  if (!ms || !stamp) return;
  state.position_ms = static_cast<std::uint32_t>(*ms);
  state.position_stamp_ms = *stamp;
}

void parse_engine_options(ipc::State& state, const json::value& options) {
  if (const json::value* shuffle = member(options, "shuffle"); shuffle && shuffle->is_bool()) {
    state.shuffle = shuffle->get_bool();
  }
  if (const json::value* repeat = member(options, "repeat"); repeat && repeat->is_string()) {
    const auto& r = repeat->get_string();
    // Any other repeat string means Off.
    state.repeat = r == "track"     ? ipc::RepeatMode::Track
                   : r == "context" ? ipc::RepeatMode::Context
                                    : ipc::RepeatMode::Off;
  }
}

// The engine's answer to a command it will not run before a login.
bool is_login_refusal(const json::value& event) {
  const json::value* type = member(event, "type");
  const json::value* message = member(event, "message");
  return type && type->is_string() && type->get_string() == "error" && message && message->is_string() &&
         message->get_string() == "command requires authentication";
}

}  // namespace

EngineUpdate EngineEventHandler::handle(const json::value& event, bool logged_in) {
  // Logs at most once per handler object, with the text cut to the length ipc::utf8_prefix_len
  // gives for 1500.
  if (const json::value* item = member(event, "item"); !item_sample_logged_ && item && item->is_object()) {
    item_sample_logged_ = true;
    std::string text = json::serialize(*item);
    text.resize(ipc::utf8_prefix_len(text, 1500));
    log::core().info("ostinar item sample: {}", text);
  }
  EngineUpdate update;
  // Returns before apply, so the refusal changes no State and carries no volume.
  if (is_login_refusal(event)) {
    update.login_required = true;
    return update;
  }
  apply(event, logged_in, update);
  // Read for every type; events without a volume leave it empty.
  update.volume = json_unsigned(member(event, "volume"));
  return update;
}

void EngineEventHandler::apply(const json::value& event, bool logged_in, EngineUpdate& update) {
  const std::string type = text_of(member(event, "type"));
  static const json::value kNull;
  // Missing keys read as one shared JSON null, so the parse helpers always get a reference and
  // simply find the wrong kind.
  auto field = [&](std::string_view key) -> const json::value& {
    const json::value* v = member(event, key);
    return v ? *v : kNull;
  };

  // An item while the loop still thinks the engine is logged out: it plainly is logged in.
  auto login_fix_up = [&] {
    // Used only by playback_state and track_changed. It records the login and sets phase Ready;
    // apply then runs again with logged_in true, so the fix-up cannot repeat.
    if (logged_in || !field("item").is_object()) return false;
    update.logged_in = true;
    state_.modify([](ipc::State& s) {
      s.phase = ipc::Phase::Ready;
      s.message.reset();
    });
    return true;
  };

  // Types not named in this chain change no State; only their volume reaches the update, through
  // handle.
  if (type == "auth_state") {
    const json::value* flag = member(event, "logged_in");
    // A missing or non-bool flag counts as logged out.
    logged_in = flag && flag->is_bool() && flag->get_bool();
    update.logged_in = logged_in;
    const json::value* active = member(event, "is_active");
    log::core().info("ostinar auth_state: logged_in={} active={}", logged_in,
                     active ? json::serialize(*active) : std::string("null"));
    const json::value* device = member(event, "device_name");
    state_.modify([&](ipc::State& s) {
      s.phase = logged_in ? ipc::Phase::Ready : ipc::Phase::WaitingForLogin;
      if (device && device->is_string()) s.device_name = std::string(device->get_string());
      if (logged_in) s.message.reset();
    });
  } else if (type == "playback_state") {
    if (login_fix_up()) return apply(event, true, update);
    state_.modify([&](ipc::State& s) {
      parse_engine_status(s, field("status"));
      engine_item_to_track(update.cover, s, field("item"));
      parse_engine_position(s, field("position"));
      if (auto v = json_unsigned(member(event, "volume"))) apply_volume(s, *v);
      parse_engine_options(s, field("options"));
    });
  } else if (type == "track_changed") {
    if (login_fix_up()) return apply(event, true, update);
    // Only the track is set here; status, position and volume are left to their own events.
    state_.modify([&](ipc::State& s) { engine_item_to_track(update.cover, s, field("item")); });
  } else if (type == "playback_changed") {
    state_.modify([&](ipc::State& s) { parse_engine_status(s, field("status")); });
  } else if (type == "position_sync") {
    state_.modify([&](ipc::State& s) { parse_engine_position(s, field("position")); });
  } else if (type == "volume_changed") {
    auto v = json_unsigned(member(event, "volume"));
    // Without a usable volume, nothing changes.
    if (!v) return;
    state_.modify([&](ipc::State& s) { apply_volume(s, *v); });
  } else if (type == "options_changed") {
    state_.modify([&](ipc::State& s) { parse_engine_options(s, field("options")); });
  } else if (type == "queue_changed") {
    // The whole queue is replaced, so a missing or non-array "upcoming" empties it.
    auto entries = queue_entries(member(event, "upcoming"));
    state_.modify([&](ipc::State& s) { s.queue = std::move(entries); });
  } else if (type == "error") {
    const json::value* m = member(event, "message");
    // A missing message falls back to a fixed text, so an error is still shown.
    std::string text = m && m->is_string() ? std::string(m->get_string()) : std::string("lỗi Ostinar");
    log::core().warn("ostinar error: {}", text);
    state_.modify([&](ipc::State& s) { s.message = std::move(text); });
  }
}

}  // namespace quavermix::daemon
