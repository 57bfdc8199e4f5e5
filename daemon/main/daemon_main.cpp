#include "daemon/main/daemon_main.hpp"

namespace quavermix::daemon {

int daemon_main(int, char**) { return 0; }

}  // namespace quavermix::daemon
