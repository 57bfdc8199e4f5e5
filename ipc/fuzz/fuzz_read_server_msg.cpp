// Any byte string through the UI's line rules and server-message reader; a decoded message
// must survive a write and a second read unchanged.
#include <cstdlib>
#include <string_view>

#include "ipc/codec.hpp"
#include "ipc/line_buffer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  auto line = quavermix::ipc::clean_line(raw);
  if (!line) return 0;
  auto msg = quavermix::ipc::read_server_msg(*line);
  if (!msg) return 0;
  auto again = quavermix::ipc::read_server_msg(quavermix::ipc::encode_line(*msg));
  if (!again || !(*again == *msg)) std::abort();
  return 0;
}
