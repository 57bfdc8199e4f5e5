// Game detection against a fake process root, and the three-tick rule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "daemon/game/game_watch.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;

// One fake pid folder. comm gets a trailing newline, fd entries become symlinks to the given
// targets (which need not exist), and stat is written only when given.
struct FakeProcess {
  std::string pid;
  std::string comm;
  std::vector<std::string> fds;  // link targets
  std::optional<std::string> stat = std::nullopt;
};

// Builds a fake process root in the temp folder, named by this test's pid. It is wiped on
// construction, on each reset and on destruction.
class FakeProc {
 public:
  FakeProc() {
    root_ = fs::temp_directory_path() / ("proc-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~FakeProc() { fs::remove_all(root_); }

  void reset(const std::vector<FakeProcess>& procs) {
    fs::remove_all(root_);
    // A non-numeric entry that the scan must skip.
    fs::create_directories(root_ / "self");  // not a pid
    for (const auto& p : procs) {
      fs::path d = root_ / p.pid;
      fs::create_directories(d / "fd");
      std::ofstream(d / "comm") << p.comm << "\n";
      if (p.stat) std::ofstream(d / "stat") << *p.stat;
      int n = 0;
      for (const auto& t : p.fds) fs::create_symlink(t, d / "fd" / std::to_string(n++));
    }
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// Every case scans with own pid 300 and skip pids 301 and 302. That is why "own pid" and "engine
// child" expect nothing even though they hold devices.
TEST(GameScan, Verdicts) {
  const std::string launcher = "MainUI is stopped or not running";
  // A running launcher that holds the display itself. It is present in most cases, so only the
  // other process decides the verdict.
  const FakeProcess main_ui{"10", "MainUI", {"/dev/fb0"}, "10 (MainUI) S 1 10 10 0"};
  struct Case {
    const char* name;
    std::vector<FakeProcess> procs;
    std::optional<std::string> want;
    std::vector<std::string> ignore = {};
  };
  // The launcher counts as stopped only on 'T' or 't' right after the paren. No paren, nothing
  // after it, or no stat file all count as running. "4294967296" overflows and "+5" lacks a
  // leading digit, so neither entry is scanned.
  const Case cases[] = {
      {"empty table", {}, launcher},
      {"launcher running", {main_ui}, std::nullopt},
      {"launcher stopped", {{"10", "MainUI", {}, "10 (MainUI) T 1"}}, launcher},
      {"launcher traced", {{"10", "MainUI", {}, "10 (Main UI) t 1"}}, launcher},
      {"stat without paren", {{"10", "MainUI", {}, "10 MainUI T"}}, std::nullopt},
      {"stat ends at paren", {{"10", "MainUI", {}, "10 (MainUI)  "}}, std::nullopt},
      {"stat unreadable", {{"10", "MainUI", {}}}, std::nullopt},
      {"display holder",
       {main_ui, {"200", "retroarch", {"/dev/null", "/dev/fb0"}}},
       "retroarch (pid 200) has /dev/fb0 open"},
      {"dri", {main_ui, {"201", "ppsspp", {"/dev/dri/card0"}}}, "ppsspp (pid 201) has /dev/dri/card0 open"},
      {"mali", {main_ui, {"202", "g", {"/dev/mali0"}}}, "g (pid 202) has /dev/mali0 open"},
      {"playback pcm", {main_ui, {"203", "g", {"/dev/snd/pcmC0D0p"}}}, "g (pid 203) has /dev/snd/pcmC0D0p open"},
      {"capture pcm", {main_ui, {"203", "g", {"/dev/snd/pcmC0D0c", "/dev/snd/controlC0"}}}, std::nullopt},
      {"fb1 is not the display", {main_ui, {"204", "g", {"/dev/fb1"}}}, std::nullopt},
      {"service", {main_ui, {"205", "trimui_osdd", {"/dev/fb0"}}}, std::nullopt},
      {"ourselves by name", {main_ui, {"206", "quavermixd", {"/dev/fb0"}}}, std::nullopt},
      {"ignored", {main_ui, {"207", "drastic", {"/dev/fb0"}}}, std::nullopt, {"x", "drastic"}},
      {"ignore is case-sensitive",
       {main_ui, {"207", "drastic", {"/dev/fb0"}}},
       "drastic (pid 207) has /dev/fb0 open",
       {"Drastic"}},
      {"own pid", {main_ui, {"300", "me", {"/dev/fb0"}}}, std::nullopt},
      {"engine child", {main_ui, {"301", "ostinar", {"/dev/snd/pcmC0D0p"}}}, std::nullopt},
      {"not a pid", {main_ui, {"4294967296", "g", {"/dev/fb0"}}, {"+5", "g", {"/dev/fb0"}}}, std::nullopt},
      {"bad bytes in target",
       {main_ui, {"208", "g", {"/dev/fb0\xff"}}},
       "g (pid 208) has /dev/fb0\xef\xbf\xbd open"},
      {"a game without a launcher", {{"209", "g", {"/dev/fb0"}}}, "g (pid 209) has /dev/fb0 open"},
  };
  FakeProc proc;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    proc.reset(c.procs);
    // Invalid link bytes show up in the reason as U+FFFD.
    EXPECT_EQ(scan_for_game(proc.root(), 300, {301, 302}, c.ignore), c.want);
  }
}

// A process whose fd folder cannot be opened is skipped and does not stop the scan.
TEST(GameScan, UnreadableFdFolderSkipsTheProcess) {
  FakeProc proc;
  proc.reset({{"10", "MainUI", {}, "10 (MainUI) S"}, {"11", "g", {"/dev/fb0"}}});
  fs::remove_all(proc.root() / "11" / "fd");
  EXPECT_EQ(scan_for_game(proc.root(), 1, {}, {}), std::nullopt);
}

// Each case uses a fresh, inactive watch. One verdict that matches the current state resets the
// pending count.
TEST(GameWatchRule, ThreeTicksInARow) {
  using C = GameWatch::Change;
  struct Case {
    const char* name;
    std::vector<bool> verdicts;
    std::vector<C> want;
  };
  const Case cases[] = {
      {"begins on the third", {true, true, true, true}, {C::None, C::None, C::Began, C::None}},
      {"one old verdict restarts the count",
       {true, true, false, true, true, true},
       {C::None, C::None, C::None, C::None, C::None, C::Began}},
      {"ends likewise",
       {true, true, true, false, false, false},
       {C::None, C::None, C::Began, C::None, C::None, C::Ended}},
      {"no game stays quiet", {false, false, false}, {C::None, C::None, C::None}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameWatch w({});
    std::vector<C> got;
    for (bool v : c.verdicts) got.push_back(w.observe(v));
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
}  // namespace quavermix::daemon
