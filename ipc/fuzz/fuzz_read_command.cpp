// Any byte string through the daemon's line rules and command reader; a decoded command must
// survive a write and a second read unchanged.
#include <cstdlib>
#include <string_view>

#include "ipc/codec.hpp"
#include "ipc/line_buffer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  auto line = quavermix::ipc::clean_line(raw);
  if (!line) return 0;
  auto cmd = quavermix::ipc::read_command(*line);
  if (!cmd) return 0;
  auto again = quavermix::ipc::read_command(quavermix::ipc::encode_line(*cmd));
  if (!again || !(*again == *cmd)) std::abort();
  return 0;
}
