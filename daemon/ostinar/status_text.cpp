#include "daemon/ostinar/status_text.hpp"

#include "daemon/main/log.hpp"

namespace quavermix::daemon {

void StatusTexts::set(const std::string& text) {
  if (text == last_) return;
  log::ostinar().warn("{}", text);
  events_.send(EngineEvent{EngineEvent::Status{text}, run_});
  last_ = text;
}

}  // namespace quavermix::daemon
