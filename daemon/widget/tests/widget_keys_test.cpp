// The launcher's key words, the buttons they press and opening the app: focus moves, the
// commands each button sends for the player state, the like, and the hand-over files with
// the killall call.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <boost/asio/thread_pool.hpp>

#include <thread>

#include "daemon/base/log.hpp"
#include "daemon/widget/open_app.hpp"
#include "daemon/widget/tests/widget_fixtures.hpp"
#include "daemon/widget/widget_frame.hpp"
#include "daemon/widget/widget_keys.hpp"
#include "daemon/widget/widget_like.hpp"
#include "daemon/widget/widget_words.hpp"
#include "testing/support/fake_tools.hpp"
#include "testing/support/log_capture.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using K = WidgetKeyResult;
using C = ipc::Command;

// Each case starts from a fresh HomeWidget, so focus is off and the index is 2. Words are matched
// exactly and case-sensitively: "KEY_A", "" and "left " are Ignored even while unfocused. Left and
// right clamp the index to 0..4. A press sends the action for the slot it is on: 0 PlayOrder, 1
// Previous, 2 PlayPause, 3 Next, 4 Like. Any known word while unfocused only gains focus. Enable
// resets the index to 2, while disable keeps it.
TEST(WidgetKeys, WordsMoveTheFocusAndPressButtons) {
  struct Step {
    const char* word;
    K result;
    bool focused;
    // Expected focus_index after this step; it is checked together with the result and the focus
    // flag.
    std::uint32_t index;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"enable then A", {{"enable", K::FocusGained, true, 2}, {"key_a", K::PlayPause, true, 2}}},
      {"left stops at 0",
       {{"enable", K::FocusGained, true, 2},
        {"left", K::Redraw, true, 1},
        {"left", K::Redraw, true, 0},
        {"left", K::Redraw, true, 0},
        {"key_a", K::PlayOrder, true, 0}}},
      {"right stops at 4",
       {{"enable", K::FocusGained, true, 2},
        {"right", K::Redraw, true, 3},
        {"key_a", K::Next, true, 3},
        {"right", K::Redraw, true, 4},
        {"right", K::Redraw, true, 4},
        {"key_a", K::Like, true, 4}}},
      {"any key unfocused only focuses",
       {{"key_a", K::FocusGained, true, 2},
        {"disable", K::Redraw, false, 2},
        {"left", K::FocusGained, true, 2},
        {"disable", K::Redraw, false, 2},
        {"down", K::FocusGained, true, 2}}},
      {"disable keeps the index",
       {{"enable", K::FocusGained, true, 2},
        {"left", K::Redraw, true, 1},
        {"disable", K::Redraw, false, 1},
        {"disable", K::Redraw, false, 1},
        {"enable", K::FocusGained, true, 2}}},
      {"up and down do nothing while focused",
       {{"enable", K::FocusGained, true, 2}, {"up", K::Ignored, true, 2}, {"down", K::Ignored, true, 2}}},
      {"other words",
       {{"KEY_A", K::Ignored, false, 2},
        {"", K::Ignored, false, 2},
        {"enable", K::FocusGained, true, 2},
        {"left ", K::Ignored, true, 2},
        {"key_b", K::Ignored, true, 2}}},
      {"previous", {{"enable", K::FocusGained, true, 2}, {"left", K::Redraw, true, 1}, {"key_a", K::Previous, true, 1}}},
  };
  // A new widget for each case keeps the focus and index of one case out of the next.
  for (const Case& c : cases) {
    HomeWidget w;
    for (const Step& s : c.steps) {
      EXPECT_EQ(handle_widget_key(w, s.word), s.result) << c.what << ": " << s.word;
      EXPECT_EQ(w.focused, s.focused) << c.what << ": " << s.word;
      EXPECT_EQ(w.focus_index, s.index) << c.what << ": " << s.word;
    }
  }
}

// Traced from the table, the cycle is plain → shuffle → repeat Context → repeat Track → plain.
// With shuffle on, any repeat mode (Track too) gives the two commands SetShuffle false then
// SetRepeat Context, in that order.
TEST(WidgetKeys, PlayOrderCycle) {
  struct Case {
    bool shuffle;
    ipc::RepeatMode repeat;
    std::vector<C> sent;
  } cases[] = {
      {false, ipc::RepeatMode::Off, {C{C::SetShuffle{true}}}},
      {true, ipc::RepeatMode::Off, {C{C::SetShuffle{false}}, C{C::SetRepeat{ipc::RepeatMode::Context}}}},
      {true, ipc::RepeatMode::Track, {C{C::SetShuffle{false}}, C{C::SetRepeat{ipc::RepeatMode::Context}}}},
      {false, ipc::RepeatMode::Context, {C{C::SetRepeat{ipc::RepeatMode::Track}}}},
      {false, ipc::RepeatMode::Track, {C{C::SetRepeat{ipc::RepeatMode::Off}}}},
  };
  for (const Case& c : cases) {
    ipc::State st;
    st.shuffle = c.shuffle;
    st.repeat = c.repeat;
    // The table has no names, so the failure message prints the two inputs.
    EXPECT_EQ(play_order_commands(st), c.sent) << c.shuffle << " " << static_cast<int>(c.repeat);
  }
}

// The loop's side: words from a channel, a recorded command sink, a fake like, and a private
// /tmp and /proc with a stand-in killall.
class WidgetWords : public ::testing::Test {
 protected:
  // Makes a private /proc with pid 41 named MainUI and pid 42 named sh, plus an existing app
  // folder. It opens a canvas file so that redraws have somewhere to write. It also makes the word
  // channel that apply() fills.
  void SetUp() override {
    fs::create_directories(console_.paths().proc / "41");
    quavermix::testing::write_file(console_.paths().proc / "41" / "comm", "MainUI\n");
    fs::create_directories(console_.paths().proc / "42");
    quavermix::testing::write_file(console_.paths().proc / "42" / "comm", "sh\n");
    app_dir_ = console_.root() / "Apps" / "Quavermix";
    fs::create_directories(app_dir_);
    const fs::path canvas = console_.root() / "vfb_osd";
    // O_CREAT makes the canvas file if needed; without a valid descriptor the test has no target
    // for frame writes.
    widget_.canvas_fd = UniqueFd(::open(canvas.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    auto [tx, rx] = make_channel<std::string>();
    tx_ = std::move(tx);
    rx_ = std::move(rx);
  }
  // engine says whether a player engine is there. Sent commands and their snapshots are recorded
  // side by side, so sent_[i] goes with snapshots_[i].
  WidgetPeers peers(bool engine) {
    WidgetPeers p{state_, engine, {}, {}, {}};
    p.send_command = [this](const C& c, const ipc::State& snap) {
      sent_.push_back(c);
      snapshots_.push_back(snap);
    };
    p.like_track = [this](std::string id) { liked_.push_back(std::move(id)); };
    p.open_app = OpenAppContext{console_.paths().hide_osd_marker, console_.paths().launch_script,
                                console_.paths().proc, app_dir_, tools_.tool("killall").string(), clients_};
    return p;
  }
  // All words are queued first and then handled by one apply_widget_words call, so a batch yields
  // one result. True means the batch caused a change, false means nothing happened.
  bool apply(const std::vector<std::string>& words, bool engine = true) {
    for (const auto& w : words) tx_.send(w);
    WidgetPeers p = peers(engine);
    return apply_widget_words(widget_, rx_, p);
  }
  // paused_for_game is set so that a test can see PlayPause clear it.
  void play_track(const std::string& uri = "spotify:track:abc") {
    state_.modify([&](ipc::State& st) {
      st.track = ipc::Track{uri, "T", "A", "", 1000, std::nullopt, false};
      st.paused_for_game = true;
    });
  }
  // The killall calls once there are at least `n` (the child runs on its own; a loaded machine
  // may start it late).
  std::vector<std::string> killall_calls(std::size_t n = 1) {
    // Waits up to 30 s, polling every 10 ms, and returns early once n calls are recorded. The
    // calls accumulate across cases in the same test.
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    auto calls = tools_.calls();
    while (calls.size() < n && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(10ms);
      calls = tools_.calls();
    }
    return calls;
  }

  testing::FakeConsole console_;
  quavermix::testing::TempDir tools_dir_;
  quavermix::testing::FakeTools tools_{tools_dir_.path(), {"killall"}};
  fs::path app_dir_;
  std::uint32_t clients_ = 0;
  StateWatch state_{ipc::State{}};
  HomeWidget widget_;
  Sender<std::string> tx_;
  Receiver<std::string> rx_;
  std::vector<C> sent_;
  std::vector<ipc::State> snapshots_;
  std::vector<std::string> liked_;
};

// The index goes 2 → 1 → 2 → 3, and the trailing "up" is Ignored. The batch still returns true
// because last_written equals canvas, which means the frame was drawn and written. A lone "up" or
// an empty batch returns false, and the app is never opened.
TEST_F(WidgetWords, FocusWordsRedrawOnceAndUpAloneDoesNot) {
  play_track();
  EXPECT_TRUE(apply({"enable", "left", "right", "right", "up"}));
  EXPECT_EQ(widget_.focus_index, 3u);
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(widget_.last_written, widget_.canvas);  // drawn and written
  // Slot 3 with focus uses the focused "-f" variant of the next icon.
  EXPECT_EQ(button_icon_name(widget_, state_.snapshot(), 3), "ic-next-f");
  EXPECT_FALSE(apply({"up"}));
  EXPECT_FALSE(apply({}));
  EXPECT_FALSE(fs::exists(console_.paths().hide_osd_marker));
}

// Commands are only recorded and never applied to state_, so shuffle stays true through the second
// batch.
TEST_F(WidgetWords, ButtonsSendCommandsWithTheSnapshot) {
  play_track();
  state_.modify([](ipc::State& st) { st.shuffle = true; });
  const auto version = state_.snapshot_with_version().second;
  EXPECT_TRUE(apply({"enable", "key_a"}));
  EXPECT_EQ(sent_, (std::vector<C>{C{C::PlayPause{}}}));
  // PlayPause clears paused_for_game through the StateWatch, which raises its version (checked
  // next).
  EXPECT_FALSE(state_.snapshot().paused_for_game);  // written under the lock
  EXPECT_GT(state_.snapshot_with_version().second, version);
  EXPECT_TRUE(snapshots_.at(0).shuffle);

  sent_.clear();
  // Starting from index 2, three lefts clamp at 0. The press at 0 is PlayOrder with shuffle on,
  // giving SetShuffle false and SetRepeat Context. One right reaches 1 (Prev) and two more reach 3
  // (Next).
  EXPECT_TRUE(apply({"left", "left", "left", "key_a", "right", "key_a", "right", "right", "key_a"}));
  EXPECT_EQ(sent_, (std::vector<C>{C{C::SetShuffle{false}}, C{C::SetRepeat{ipc::RepeatMode::Context}}, C{C::Prev{}},
                                   C{C::Next{}}}));
  EXPECT_FALSE(fs::exists(console_.paths().hide_osd_marker));
}

// An episode URI is not liked, and liked_uri stays empty. A track URI passes only its id ("abc")
// to like_track, and liked_uri is set at once so the icon changes on the same redraw. Liking again
// is not deduplicated.
TEST_F(WidgetWords, LikeSavesTrackUrisOnlyAndShowsAtOnce) {
  play_track("spotify:episode:xyz");
  EXPECT_TRUE(apply({"enable", "right", "right", "key_a"}));
  EXPECT_TRUE(liked_.empty());
  EXPECT_FALSE(widget_.liked_uri);

  play_track("spotify:track:abc");
  EXPECT_TRUE(apply({"key_a"}));
  EXPECT_EQ(liked_, (std::vector<std::string>{"abc"}));
  EXPECT_EQ(widget_.liked_uri, "spotify:track:abc");
  EXPECT_EQ(button_icon_name(widget_, state_.snapshot(), 4), "btn-added-favorite-f");
  EXPECT_TRUE(apply({"key_a"}));  // liked again: saved again
  EXPECT_EQ(liked_.size(), 2u);

  // Without a Web API client: nothing to call, only the redraw.
  tx_.send("key_a");
  // With like_track empty, the press still redraws (true) and sends no player command.
  WidgetPeers p = peers(true);
  p.like_track = nullptr;
  EXPECT_TRUE(apply_widget_words(widget_, rx_, p));
  EXPECT_TRUE(sent_.empty());
}

// Each widget_like_task runs its call on the pool. A failing Status is logged as one warning with
// the "widget like: " prefix, and a success logs nothing.
TEST_F(WidgetWords, LikeTaskReportsOnlyFailures) {
  LogCapture log(log::core());
  {
    boost::asio::thread_pool pool(1);
    widget_like_task(pool, [](const std::string& id) -> Status { return Error{"HTTP 401 for " + id}; }, "abc");
    widget_like_task(pool, [](const std::string&) -> Status { return ok_status(); }, "def");
    // join() waits for both tasks to finish before the log is read.
    pool.join();
  }
  EXPECT_EQ(log.text(), "warning widget like: HTTP 401 for abc\n");
}

// A key while unfocused takes the focus and, with nothing to play, opens the app; a press while
// focused does the same without an engine or without a track.
TEST_F(WidgetWords, PressWithoutEngineOrTrackOpensTheApp) {
  struct Case {
    const char* what;
    bool focused;
    bool engine;
  } cases[] = {
      {"key taking the focus, no engine", false, false},
      {"press while focused, no engine", true, false},
      {"press while focused, engine but no track", true, true},
  };
  // Killall calls pile up across the cases, so the expected count grows by one with each case.
  std::size_t opened = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both hand-over files are removed, so each case shows that they are written again.
    fs::remove(console_.paths().launch_script);
    fs::remove(console_.paths().hide_osd_marker);
    widget_.focused = c.focused;
    // Index 3 is Next; a sent Next would show the press was taken as a button and not as an
    // open-app request.
    widget_.focus_index = 3;
    LogCapture log(log::core());
    EXPECT_TRUE(apply({"key_a"}, c.engine));
    EXPECT_FALSE(widget_.focused);
    EXPECT_TRUE(sent_.empty());
    // The hide-OSD marker is an empty file. The launch script cds into the quoted app folder and
    // runs launch.sh, with mode 0755.
    EXPECT_EQ(quavermix::testing::read_file(console_.paths().hide_osd_marker), "");
    EXPECT_EQ(quavermix::testing::read_file(console_.paths().launch_script),
              "#!/bin/sh\ncd '" + app_dir_.string() + "' && ./launch.sh\n");
    struct stat st {};
    ASSERT_EQ(::stat(console_.paths().launch_script.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(log.text(), "info widget: opening the app\n");
    ++opened;
    // killall -9 MainUI runs in a child process, so the check waits for the calls to appear.
    EXPECT_EQ(killall_calls(opened), std::vector<std::string>(opened, "killall -9 MainUI"));
  }
}

// Three early stops. A client count above 0 stops without a log line, a launcher not running logs
// info, and an empty app folder logs a warning. Each still drops focus and writes the hide marker,
// but writes no launch script and runs no killall.
TEST_F(WidgetWords, OpenAppStopsEarlyForAnOpenUiOrNoLauncherOrNoFolder) {
  struct Case {
    const char* what;
    std::uint32_t clients;
    bool launcher;
    bool app_dir;
    std::string log;
  } cases[] = {
      {"UI open", 1, true, true, ""},
      {"no MainUI", 0, false, true, "info widget: MainUI is not running, not opening the app\n"},
      {"no app folder", 0, true, false, "warning widget: app folder unknown, not opening the app\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(console_.paths().hide_osd_marker);
    // "MainUIx" fails the exact-name match, so no MainUI process is found.
    quavermix::testing::write_file(console_.paths().proc / "41" / "comm", c.launcher ? "MainUI\n" : "MainUIx\n");
    widget_.focused = true;
    OpenAppContext ctx = peers(false).open_app;
    ctx.client_count = c.clients;
    if (!c.app_dir) ctx.app_dir.clear();
    LogCapture log(log::core());
    open_app(widget_, ctx);
    EXPECT_FALSE(widget_.focused);
    EXPECT_TRUE(fs::exists(console_.paths().hide_osd_marker));
    EXPECT_FALSE(fs::exists(console_.paths().launch_script));
    EXPECT_EQ(log.text(), c.log);
  }
  // Gives a late child process time to show up before asserting that none ran.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(tools_.calls().empty());
}

// A folder name full of single quotes and shell words. Each ' becomes '\'' inside single quotes,
// so the whole name reaches cd as one literal argument.
TEST_F(WidgetWords, AppFolderIsQuotedForTheShell) {
  app_dir_ = console_.root() / "Apps" / "it's here'; touch PWNED; echo '";
  fs::create_directories(app_dir_);
  const fs::path ran = console_.root() / "ran";
  quavermix::testing::write_file(app_dir_ / "launch.sh", "#!/bin/sh\npwd > '" + ran.string() + "'\n");
  fs::permissions(app_dir_ / "launch.sh", fs::perms::owner_all);
  EXPECT_EQ(launch_script_text(app_dir_),
            "#!/bin/sh\ncd '" + (console_.root() / "Apps").string() + "/it'\\''s here'\\''; touch PWNED; echo '\\''' && ./launch.sh\n");
  EXPECT_EQ(shell_single_quoted("a'b"), "'a'\\''b'");
  EXPECT_EQ(shell_single_quoted(""), "''");

  OpenAppContext ctx = peers(false).open_app;
  open_app(widget_, ctx);
  quavermix::testing::TempDir cwd;
  const std::string cmd = "cd '" + cwd.path().string() + "' && /bin/sh '" + console_.paths().launch_script.string() + "'";
  // The script runs from an unrelated cwd. launch.sh records its pwd, which must be the app
  // folder. No PWNED file may appear anywhere, which shows the name's text never ran as commands.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(quavermix::testing::read_file(ran), app_dir_.string() + "\n");
  EXPECT_FALSE(fs::exists(cwd.path() / "PWNED"));
  EXPECT_FALSE(fs::exists(app_dir_ / "PWNED"));
}

// Symlinks are planted at both hand-over paths. open_app must put regular files in their place
// (checked with lstat, not stat) and leave the link target's content unchanged.
TEST_F(WidgetWords, HandOverFilesReplaceLinksInsteadOfWritingThroughThem) {
  const fs::path victim = console_.root() / "victim";
  quavermix::testing::write_file(victim, "precious");
  fs::create_symlink(victim, console_.paths().launch_script);
  fs::create_symlink(victim, console_.paths().hide_osd_marker);
  open_app(widget_, peers(false).open_app);
  EXPECT_EQ(quavermix::testing::read_file(victim), "precious");
  struct stat st {};
  ASSERT_EQ(::lstat(console_.paths().launch_script.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(::lstat(console_.paths().hide_osd_marker.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 0);
  // No temporary file is left beside them.
  std::size_t entries = 0;
  // Each entry counts as one. Two entries means the folder holds only the launch script and the
  // marker, with no temporary file left.
  for (const auto& e : fs::directory_iterator(console_.paths().launch_script.parent_path())) entries += !e.path().empty();
  EXPECT_EQ(entries, 2u);
}

// A missing killall binary is logged with its errno text. When the launch script cannot be
// written, the warning names the path, and killall is not run at all, even though it exists.
TEST_F(WidgetWords, OpenAppFailuresAreLogged) {
  OpenAppContext ctx = peers(false).open_app;
  ctx.killall = (console_.root() / "no-such-killall").string();
  {
    LogCapture log(log::core());
    open_app(widget_, ctx);
    EXPECT_TRUE(log.has("warning widget: cannot run killall: No such file or directory")) << log.text();
  }
  ctx.launch_script = console_.root() / "no-folder" / "cmd_to_run.sh";
  ctx.killall = tools_.tool("killall").string();
  LogCapture log(log::core());
  open_app(widget_, ctx);
  EXPECT_EQ(log.text(), "warning widget: cannot write " + ctx.launch_script.string() + ": No such file or directory\n");
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(tools_.calls().empty());
}

// Directories without a comm file are skipped. A name must equal MainUI after trimming, so
// "MainUI2" fails and " MainUI \n" passes. An empty or missing /proc root gives false.
TEST(WidgetMainUi, FoundByExactTrimmedName) {
  quavermix::testing::TempDir proc;
  EXPECT_FALSE(mainui_running(proc.path()));
  EXPECT_FALSE(mainui_running(proc.path() / "missing"));
  fs::create_directories(proc.path() / "1");
  quavermix::testing::write_file(proc.path() / "1" / "comm", "MainUI2\n");
  fs::create_directories(proc.path() / "2");  // no comm: skipped
  EXPECT_FALSE(mainui_running(proc.path()));
  fs::create_directories(proc.path() / "3");
  quavermix::testing::write_file(proc.path() / "3" / "comm", " MainUI \n");
  EXPECT_TRUE(mainui_running(proc.path()));
}

}  // namespace
}  // namespace quavermix::daemon
