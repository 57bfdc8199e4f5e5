// Reading engine events: the one place where the engine's JSON is read. Each event is applied
// to the State; what the event loop has to act on comes back as one EngineUpdate. Wrong kinds
// of values leave the affected fields as they were.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>

#include "daemon/base/state_watch.hpp"
#include "daemon/ostinar/cover_request.hpp"
#include "ipc/messages.hpp"

namespace quavermix::daemon {

struct EngineUpdate {
  // The login state the event told (auth_state, or an item while logged out), else nothing.
  std::optional<bool> logged_in;
  // A newly seen track that has a cover image.
  std::optional<CoverRequest> cover;
  // The engine's volume as the event carries it, whatever the event's type.
  std::optional<std::uint64_t> volume;
  // The engine refused a command for want of a login; nothing else was read or changed.
  bool login_required = false;
};

class EngineEventHandler {
 public:
  explicit EngineEventHandler(StateWatch& state) : state_(state) {}

  // Applies one event; `logged_in` is what the loop holds true until now. The first event
  // that carries an item also logs it once, as a sample of what the engine sends.
  EngineUpdate handle(const boost::json::value& event, bool logged_in);

 private:
  void apply(const boost::json::value& event, bool logged_in, EngineUpdate& update);

  StateWatch& state_;
  bool item_sample_logged_ = false;
};

// An engine "item" object as a track; nothing when it has neither a uri nor a name.
std::optional<ipc::Track> parse_engine_track(const boost::json::value& item);

}  // namespace quavermix::daemon
