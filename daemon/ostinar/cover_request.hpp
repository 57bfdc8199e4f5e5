// A cover image an engine event asked for: the track it belongs to and the image's address.
#pragma once

#include <string>

namespace quavermix::daemon {

struct CoverRequest {
  std::string uri;
  std::string url;
};

}  // namespace quavermix::daemon
