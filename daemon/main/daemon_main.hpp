// Program entry of quavermixd: the one-shot layout modes, or the daemon itself.
#pragma once

#include "daemon/webapi/web_api.hpp"

namespace quavermix::daemon {

// The shipped daemon: the real Web API endpoints and the embedded root certificates.
int daemon_main(int argc, char** argv);
// The same daemon talking to the Web API that `web_api` names (the local test program).
int daemon_main(int argc, char** argv, webapi::WebApiOptions web_api);

}  // namespace quavermix::daemon
