#include "testing/support/pulse_home.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include "testing/support/process.hpp"

namespace quavermix::testing {

void make_pulse_home(const std::filesystem::path& home) {
  std::filesystem::create_directories(home);
  ::chmod(home.c_str(), 0700);
  // Cards 0 to 3 exist and discard their sound (hw:1,0 opens, on any device number); any other
  // card (hw:9,0) fails to open, as a missing one does.
  write_file(home / ".asoundrc",
             "pcm.!default { type null }\n"
             "pcm.!hw {\n"
             "  @args [ CARD DEV SUBDEV ]\n"
             "  @args.CARD { type string default 0 }\n"
             "  @args.DEV { type integer default 0 }\n"
             "  @args.SUBDEV { type integer default -1 }\n"
             "  type empty\n"
             "  slave.pcm { @func concat strings [ \"quavermix_test_card\" $CARD ] }\n"
             "}\n"
             "pcm.quavermix_test_card0 { type null }\n"
             "pcm.quavermix_test_card1 { type null }\n"
             "pcm.quavermix_test_card2 { type null }\n"
             "pcm.quavermix_test_card3 { type null }\n");
  write_file(home / ".config" / "pulse" / "daemon.conf", "realtime-scheduling = no\nhigh-priority = no\n");
}

void clear_pulse_environment() {
  for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "PULSE_SERVER", "PULSE_RUNTIME_PATH",
                           "PULSE_STATE_PATH", "PULSE_CONFIG_PATH", "DBUS_SESSION_BUS_ADDRESS"})
    ::unsetenv(name);
}

}  // namespace quavermix::testing
