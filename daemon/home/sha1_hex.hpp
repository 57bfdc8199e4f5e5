// SHA-1 of a byte string as 40 lowercase hexadecimal digits: the fixed-length, path-safe name
// of a cover file.
#pragma once

#include <string>
#include <string_view>

namespace quavermix::daemon {

std::string sha1_hex(std::string_view bytes);

}  // namespace quavermix::daemon
