#include "testing/support/pulse_home.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include "testing/support/process.hpp"

namespace quavermix::testing {

void make_pulse_home(const std::filesystem::path& home) {
  std::filesystem::create_directories(home);
  ::chmod(home.c_str(), 0700);
  // Every hw:CARD,DEV is accepted and discards its sound; a name that is defined nowhere
  // (for example "nosuch") still fails to open, as a missing card does.
  write_file(home / ".asoundrc",
             "pcm.!default { type null }\n"
             "pcm.!hw {\n"
             "  @args [ CARD DEV SUBDEV ]\n"
             "  @args.CARD { type string default 0 }\n"
             "  @args.DEV { type integer default 0 }\n"
             "  @args.SUBDEV { type integer default -1 }\n"
             "  type null\n"
             "}\n");
  write_file(home / ".config" / "pulse" / "daemon.conf", "realtime-scheduling = no\nhigh-priority = no\n");
}

void clear_pulse_environment() {
  for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "PULSE_SERVER", "PULSE_RUNTIME_PATH",
                           "PULSE_STATE_PATH", "PULSE_CONFIG_PATH", "DBUS_SESSION_BUS_ADDRESS"})
    ::unsetenv(name);
}

}  // namespace quavermix::testing
