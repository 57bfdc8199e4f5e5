#include "ui/text/format_mmss.hpp"

#include <cstdio>

namespace quavermix::ui {

std::string format_mmss(std::uint32_t ms) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u:%02u", static_cast<unsigned>(ms / 60000), static_cast<unsigned>(ms / 1000 % 60));
  return buf;
}

}  // namespace quavermix::ui
