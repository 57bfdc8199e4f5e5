// Program entry of quavermixd: the one-shot layout modes, or the daemon itself.
#pragma once

namespace quavermix::daemon {

int daemon_main(int argc, char** argv);

}  // namespace quavermix::daemon
