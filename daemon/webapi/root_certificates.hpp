// The public root certificates the shipped daemon trusts: Debian's ca-certificates bundle,
// embedded at build time so the console needs no certificate store of its own.
#pragma once

#include <string_view>

namespace quavermix::daemon::webapi {

// The PEM bundle.
std::string_view embedded_root_certificates();

}  // namespace quavermix::daemon::webapi
