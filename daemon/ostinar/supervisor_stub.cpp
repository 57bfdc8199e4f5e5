// Placeholder until the supervisor lands: the run simply has no children.
#include "daemon/ostinar/supervisor.hpp"

namespace quavermix::daemon {

void start_supervisor(Runtime&, EngineConfig, EngineEventSender, StopReceiver, std::shared_ptr<ChildPids>,
                      std::uint64_t) {}

}  // namespace quavermix::daemon
