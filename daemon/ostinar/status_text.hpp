// The supervisor's status texts for the user: each failure is told once in a row, and the
// last text is never forgotten, so a failure that keeps coming back does not repeat itself.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "daemon/ostinar/engine.hpp"

namespace quavermix::daemon {

class StatusTexts {
 public:
  StatusTexts(EngineEventSender events, std::uint64_t run) : events_(std::move(events)), run_(run) {}
  // A new text is logged (warn) and sent as EngineEvent::Status; the same text again is dropped.
  void set(const std::string& text);

 private:
  EngineEventSender events_;
  std::uint64_t run_;
  std::string last_;
};

}  // namespace quavermix::daemon
