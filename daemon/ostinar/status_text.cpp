/*
 * Drops a repeated status text by comparing it with the caller-held last text before anything is
 * logged or sent.
 */
#include "daemon/ostinar/status_text.hpp"

#include "daemon/base/log.hpp"

namespace quavermix::daemon {

void set_status_text(std::string& last, const EngineEventSender& events, std::uint64_t run, const std::string& text) {
  if (text == last) return;
  log::ostinar().warn("{}", text);
  events.send(EngineEvent{EngineEvent::Status{text}, run});
  last = text;
}

}  // namespace quavermix::daemon
