// The one-shot layout modes of the real program on the launcher's real layout path.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/support/process.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using quavermix::testing::Process;
using quavermix::testing::read_file;
using quavermix::testing::write_file;

// The daemon's one-shot modes edit this file when no path is given. Writing it directly is only
// possible inside the sandbox's private /usr/trimui, so the test skips elsewhere.
const fs::path kLayout = "/usr/trimui/osd/osdlayout.json";
// kStock and kOurs differ only in the widget package: install swaps the stock entry for ours, and
// uninstall swaps it back.
const std::string kStock = "{\"widgetlist\": [ {\"package\": \"com.trimui.osd.app.musicplayer\"} ]}\n";
const std::string kOurs = "{\"widgetlist\": [ {\"package\": \"com.quavermix.osd.app.player\"} ]}\n";

// status stays empty when Process::wait yields no exit status.
struct ModeRun {
  std::optional<int> status;
  std::string out, err;
};

// args is taken by value, so putting the daemon binary in front as argv[0] leaves the caller's
// step untouched.
ModeRun run_mode(const fs::path& cwd, std::vector<std::string> args) {
  args.insert(args.begin(), (quavermix::testing::build_dir() / "daemon" / "quavermixd").string());
  Process p(args, cwd);
  ModeRun r;
  r.status = p.wait();
  r.out = p.stdout_text();
  r.err = p.stderr_text();
  return r;
}

TEST(LayoutMode, InstallAndUninstallPrintOneLine) {
  if (!quavermix::testing::in_sandbox()) GTEST_SKIP() << "needs testing/sandbox";
  quavermix::testing::TempDir dir;
  write_file(kLayout, kStock);
  struct Step {
    std::vector<std::string> args;
    std::string line;
    std::string layout_after;
  };
  const fs::path other = dir.path() / "other.json";
  // The steps share one layout file and run in order, each expecting what the previous one left. A
  // repeated install (with an extra word after the path) and a repeated uninstall report
  // AlreadyDone. An install on a missing file reports Skipped with the system error and still
  // exits 0.
  const Step steps[] = {
      {{"--osd-install"}, "quavermixd --osd-install: Changed\n", kOurs},
      {{"--osd-install", kLayout.string(), "ignored"}, "quavermixd --osd-install: AlreadyDone\n", kOurs},
      {{"--osd-uninstall"}, "quavermixd --osd-uninstall: Changed\n", kStock},
      {{"--osd-uninstall"}, "quavermixd --osd-uninstall: AlreadyDone\n", kStock},
      {{"--osd-install", other.string()},
       "quavermixd --osd-install: Skipped(\"" + other.string() + ": No such file or directory\")\n", kStock},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.line);
    ModeRun r = run_mode(dir.path(), s.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, s.line);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(kLayout), s.layout_after);
  }
  // The first install kept the stock layout beside the original under this suffix, and the two
  // uninstalls left it in place.
  EXPECT_EQ(read_file(fs::path(kLayout.string() + ".quavermix.orig")), kStock);
  // A one-shot mode starts no daemon: it makes no cache folder in its working directory and no
  // control socket.
  EXPECT_FALSE(fs::exists(dir.path() / "cache"));
  EXPECT_FALSE(fs::exists("/tmp/quavermix.sock"));
}

}  // namespace
}  // namespace quavermix::daemon
