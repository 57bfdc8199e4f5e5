// Sandbox options for one test case. Every case of daemon_system_tests already runs inside
// testing/sandbox with no options; a case that needs some (input FIFOs, its own process
// table) starts with
//
//   if (!run_in_sandbox({"--input", "1", "--pid"})) return;
//
// The first call runs this same case again, alone, through testing/sandbox with those options
// (nested: a fresh private /tmp, /mnt, /usr/trimui and /dev) and reports its outcome here: pass,
// failure with the inner output, or skip. Inside that run the call returns true and the body
// goes on.
#pragma once

#include <string>
#include <vector>

namespace quavermix::daemon::testing {

bool run_in_sandbox(const std::vector<std::string>& options);

}  // namespace quavermix::daemon::testing
