/*
 * Reruns the current gtest case alone inside testing/sandbox with extra options and reports the
 * inner run's outcome on the outer case. The outer call starts the sandbox with those options,
 * then `--`, this test binary and a filter naming the case, and passes the case identity in an
 * environment variable. Inside, that variable matches, so the call returns true and the body runs.
 * Outside, it always returns false, after turning a time-out or non-zero status into a failure and
 * status 77 or a reported skip into a skip.
 */
#include "daemon/tests/sandbox_case.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "testing/support/process.hpp"

namespace quavermix::daemon::testing {
namespace {

// Holds "Suite.Case" followed by the options, separated by spaces.
constexpr const char* kMarker = "QUAVERMIX_SANDBOX_CASE";

}  // namespace

bool run_in_sandbox(const std::vector<std::string>& options) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  std::string wanted = name;
  // For example, "WidgetSystem.DrawsReactsToWordsAndOpensTheApp --pid". Because the options are
  // part of the key, an inner run whose options differ does not match and recurses again.
  for (const auto& o : options) wanted += " " + o;

  const char* marker = std::getenv(kMarker);
  if (marker && wanted == marker) return true;

  std::vector<std::string> argv = {(quavermix::testing::source_dir() / "testing" / "sandbox").string()};
  argv.insert(argv.end(), options.begin(), options.end());
  // /proc/self/exe reruns this very test binary, whatever path it was started by.
  argv.insert(argv.end(), {"--", std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + name});
  quavermix::testing::Process inner(argv, {}, {std::string(kMarker) + "=" + wanted});
  auto status = inner.wait(std::chrono::seconds(170));
  auto output = [&] { return inner.stdout_text() + inner.stderr_text(); };
  if (!status) {
    ADD_FAILURE() << name << " did not end inside its sandbox\n" << output();
  } else if (*status == 77 || (*status == 0 && inner.stdout_text().find("[  SKIPPED ]") != std::string::npos)) {
    // GTEST_SKIP returns from the function it is used in, so it sits in a void lambda; this marks
    // the skip while run_in_sandbox can still return false.
    [&] { GTEST_SKIP() << output(); }();
  } else if (*status != 0) {
    ADD_FAILURE() << name << " failed inside its sandbox (status " << *status << ")\n" << output();
  }
  return false;
}

}  // namespace quavermix::daemon::testing
