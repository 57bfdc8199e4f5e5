/*
 * Translates one UI playback command into zero or more engine command frames and queues them on a
 * command sender. A visit over the command variant picks one branch with if constexpr; any
 * alternative not listed falls through and sends nothing. State is read only to choose play or
 * pause and to turn relative seeks and volume steps into absolute values. Parameters are built as
 * one-key objects by `with` and `enabled`.
 */
#include "daemon/ostinar/translate.hpp"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "daemon/ostinar/command_frame.hpp"
#include "ipc/clock.hpp"

namespace quavermix::daemon {
namespace {

// Most tracks queued after the one PlayTracks starts; the rest of the list is not sent.
constexpr std::size_t kQueuedAfterPlay = 10;

boost::json::object with(std::string_view key, boost::json::value v) {
  boost::json::object o;
  o[key] = std::move(v);
  return o;
}

boost::json::object enabled(bool on) { return with("enabled", on); }

// Adds the signed offset in 64 bits so a backward seek cannot wrap around. Results below 0, and
// any seek with no track, give 0; otherwise the target is capped at a second before the end. For
// example 190000 + 30000 on a 200000 ms track gives 199000, and a 900 ms track has limit 0, so
// every seek on it goes to 0.
std::uint64_t seek_target(const ipc::State& state, std::int32_t ms) {
  std::int64_t t = std::int64_t{state.estimate_position_ms(ipc::now_ms())} + ms;
  if (t < 0 || !state.track) return 0;
  std::uint32_t duration = state.track->duration_ms;
  std::int64_t limit = duration < 1000 ? 0 : std::int64_t{duration} - 1000;
  return static_cast<std::uint64_t>(std::min(t, limit));
}

}  // namespace

void engine_commands_for(const CommandSender& commands, const ipc::Command& command, const ipc::State& state) {
  auto send = [&](std::string_view name, boost::json::object params = {}) {
    send_engine_command(commands, name, params);
  };
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        using C = ipc::Command;
        if constexpr (std::is_same_v<T, C::PlayPause>) {
          send(state.playing ? "pause" : "play");
        } else if constexpr (std::is_same_v<T, C::Next>) {
          send("skip_next");
        } else if constexpr (std::is_same_v<T, C::Prev>) {
          send("skip_prev");
        } else if constexpr (std::is_same_v<T, C::SeekBy>) {
          send("seek", with("position_ms", seek_target(state, c.ms)));
        } else if constexpr (std::is_same_v<T, C::VolumeUp>) {
          // Clamping to 95 before adding 5 keeps the result at most 100: 97 becomes 100 and 3
          // becomes 8. The sum is taken in 64 bits.
          send("set_volume", with("volume", std::uint64_t{std::min<std::uint8_t>(state.volume, 95)} + 5));
        } else if constexpr (std::is_same_v<T, C::VolumeDown>) {
          // Raising to 5 before subtracting keeps the result from going below 0: 3 becomes 0 and
          // 100 becomes 95.
          std::uint64_t v = std::min<std::uint64_t>(std::max<std::uint8_t>(state.volume, 5) - 5, 100);
          send("set_volume", with("volume", v));
        } else if constexpr (std::is_same_v<T, C::SetShuffle>) {
          send("set_shuffle", enabled(c.on));
        } else if constexpr (std::is_same_v<T, C::SetRepeat>) {
          // The flag being cleared is sent before the flag being set, so at no point between the
          // two frames have both repeat flags been asked to be on.
          switch (c.mode) {
            case ipc::RepeatMode::Off:
              send("set_repeat_track", enabled(false));
              send("set_repeat_context", enabled(false));
              break;
            case ipc::RepeatMode::Context:
              send("set_repeat_track", enabled(false));
              send("set_repeat_context", enabled(true));
              break;
            case ipc::RepeatMode::Track:
              send("set_repeat_context", enabled(false));
              send("set_repeat_track", enabled(true));
              break;
          }
        } else if constexpr (std::is_same_v<T, C::PlayUri>) {
          // "activate" always goes before "play".
          send("activate");
          send("play", with("uri", boost::json::string(c.uri)));
        } else if constexpr (std::is_same_v<T, C::PlayTracks>) {
          // An index past the end, which covers an empty list, sends nothing, not even "activate".
          if (c.index >= c.uris.size()) return;
          send("activate");
          send("play", with("uri", boost::json::string(c.uris[c.index])));
          // For 15 uris at index 2, end is min(15, 13) = 13, so entries 3 to 12 are queued.
          std::size_t end = std::min(c.uris.size(), std::size_t{c.index} + 1 + kQueuedAfterPlay);
          for (std::size_t i = std::size_t{c.index} + 1; i < end; ++i)
            send("add_to_queue", with("uri", boost::json::string(c.uris[i])));
        }
        // quit, browse, output, quality and sleep timer belong to the loop.
      },
      command.value);
}

// Sends through the handle's command sender.
void engine_commands_for(EngineHandle& engine, const ipc::Command& command, const ipc::State& state) {
  engine_commands_for(engine.commands(), command, state);
}

}  // namespace quavermix::daemon
