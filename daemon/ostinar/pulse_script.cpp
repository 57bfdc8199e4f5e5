/*
 * Builds the ALSA sink arguments and the start script text, passing the device text and the socket
 * path through check_device_text before either goes into a module argument list. The script is
 * written through a "tmp" sibling file.
 */
#include "daemon/ostinar/pulse_script.hpp"

#include <fmt/format.h>

#include "common/files.hpp"
#include "daemon/ostinar/device_text.hpp"

namespace quavermix::daemon {

Result<std::array<std::string, 2>> alsa_sink_args(const std::string& device) {
  if (Status ok = check_device_text(device); !ok) return Error{ok.error()};
  // Only the literal "default" gets the fixed 48000 rate; any named device gets tsched=0 instead.
  if (device == "default") return std::array<std::string, 2>{"device=default", "rate=48000"};
  return std::array<std::string, 2>{"device=" + device, "tsched=0"};
}

Result<std::string> pulse_script(const std::string& sink_device, const std::filesystem::path& socket) {
  auto args = alsa_sink_args(sink_device);
  if (!args) return Error{args.error()};
  // The socket path comes from our own fixed paths, but it lands in the same word list.
  if (Status ok = check_device_text(socket.string()); !ok) return Error{"socket path: " + ok.error()};
  // The sink line comes first, so "out" already exists when the last line makes it the default.
  return fmt::format(
      "load-module module-alsa-sink sink_name=out {} {}\n"
      "load-module module-native-protocol-unix auth-anonymous=1 socket={}\n"
      "load-module module-suspend-on-idle timeout=2\n"
      "load-module module-bluetooth-policy\n"
      "load-module module-bluetooth-discover\n"
      "set-default-sink out\n",
      (*args)[0], (*args)[1], socket.string());
}

Status write_pulse_script(const std::filesystem::path& path, const std::string& text) {
  return replace_file(path, sibling_path(path, "tmp"), text);
}

}  // namespace quavermix::daemon
