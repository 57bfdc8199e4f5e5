// Start-up of the widget on a private OSD tree: every "widget: off" reason, the repair of
// the command file, the canvas file's open and length, and what a working set-up loads.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "common/unique_fd.hpp"
#include "daemon/base/log.hpp"
#include "daemon/widget/layout_edit.hpp"
#include "daemon/widget/tests/widget_fixtures.hpp"
#include "daemon/widget/widget_setup.hpp"
#include "testing/support/log_capture.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;

// setup() keeps the receiver in words_ so the poller's words can be read, and uses the test
// resource folder.
class WidgetSetup : public ::testing::Test {
 protected:
  std::optional<HomeWidget> setup() {
    auto [tx, rx] = make_channel<std::string>();
    words_ = std::move(rx);
    return setup_widget(console_.paths(), testing::res_dir(), std::move(tx));
  }
  // The exact info line logged when setup gives up; the reason is check_widget_installed's error
  // text.
  std::string off(const std::string& reason) { return "info widget: off, running without the HOME widget (" + reason + ")"; }
  std::string cmd_file() const { return console_.expected_cmd(); }
  std::string canvas_file() const { return console_.expected_canvas(); }

  testing::FakeConsole console_;
  Receiver<std::string> words_;
};

// Each case fails at one stage of the check. In order: widgets folder, registration file, JSON,
// "cmd" string, "canvasv" string, layout file, layout JSON, widgetlist array, our package listed.
// A case passes every stage before its own, so the order is shown by the first failing reason.
TEST_F(WidgetSetup, InstallationChecksInOrder) {
  const std::string reg = console_.registration().string();
  const std::string layout = console_.paths().osd_layout.string();
  const std::string widgets = console_.paths().osd_widgets.string();
  const std::string right_reg =
      "{\"cmd\": \"" + cmd_file() + "\", \"canvasv\": \"" + canvas_file() + "\", \"other\": 1}";
  const std::string cmd_wrong = reg + " \"cmd\" is not " + cmd_file();
  const std::string canvas_wrong = reg + " \"canvasv\" is not " + canvas_file();
  struct Case {
    const char* what;
    std::optional<std::string> registration;  // nothing: the widgets folder is missing
    std::optional<std::string> layout_text;
    std::string reason;
  } cases[] = {
      {"no OSD", std::nullopt, std::nullopt, "no TrimUI OSD (" + widgets + " missing)"},
      {"no registration", "", std::nullopt, "widget not installed (" + reg + ": No such file or directory)"},
      {"not JSON", "{", std::nullopt, reg + " is not valid JSON: "},
      {"cmd a number", "{\"cmd\": 5, \"canvasv\": \"" + canvas_file() + "\"}", std::nullopt, cmd_wrong},
      {"cmd missing", "{\"canvasv\": \"" + canvas_file() + "\"}", std::nullopt, cmd_wrong},
      {"array", "[\"" + cmd_file() + "\"]", std::nullopt, cmd_wrong},
      {"canvasv wrong", "{\"cmd\": \"" + cmd_file() + "\", \"canvasv\": \"/tmp/vfb\"}", std::nullopt, canvas_wrong},
      {"no layout", right_reg, std::nullopt, layout + ": No such file or directory"},
      {"layout not JSON", right_reg, "{\"widgetlist\": ", layout + " is not valid JSON: "},
      {"no widget list", right_reg, "{\"widgetlist\": {}}", layout + " has no widget list"},
      {"stock only", right_reg, R"({"widgetlist": [{"package": "com.trimui.osd.app.musicplayer"}]})",
       layout + " does not list com.quavermix.osd.app.player"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's files so that each case sees only its own registration and
    // layout.
    fs::remove_all(console_.paths().osd_widgets);
    fs::remove(console_.paths().osd_layout);
    if (c.registration) {
      fs::create_directories(console_.paths().osd_widgets);
      // An empty registration string means the widgets folder exists but holds no registration
      // file.
      if (!c.registration->empty()) console_.write_registration(*c.registration);
    }
    if (c.layout_text) console_.write_layout(*c.layout_text);
    Status checked = check_widget_installed(console_.paths());
    ASSERT_FALSE(checked);
    EXPECT_TRUE(checked.error().starts_with(c.reason)) << checked.error();
    // Reasons ending in ": " are prefixes; the JSON reader's own message must follow them.
    if (c.reason.ends_with(": ")) {
      EXPECT_GT(checked.error().size(), c.reason.size());  // the reader's text follows
    }

    LogCapture log(log::widget());
    EXPECT_FALSE(setup());
    EXPECT_EQ(log.text(), off(checked.error()) + "\n");
    // The check runs before anything is created, so a failing install leaves the canvas folder
    // unmade.
    EXPECT_FALSE(fs::exists(console_.paths().widget_canvas_dir));  // nothing made under /tmp
  }
}

// The layout edit and the start-up check read the launcher's JSON alike: a layout the install
// accepts is one the widget starts with, also nested deeper than a parser's usual default.
TEST_F(WidgetSetup, DeepLayoutInstalledByTheEditPassesTheStartUpCheck) {
  // The edit replaces the stock package with ours in a layout nested 36 levels deep. The start-up
  // check must then accept that same file.
  console_.install();
  std::string deep = "1";
  // 35 array wraps around "1" plus the top-level object make 36 levels.
  for (int level = 0; level < 35; ++level) deep = "[" + deep + "]";  // 36 levels with the top object
  console_.write_layout(R"({"widgetlist": [{"package": "com.trimui.osd.app.musicplayer"}], "deep": )" + deep + "}");
  EXPECT_EQ(edit_osd_layout(console_.paths().osd_layout, kStockWidgetPackage, kOurWidgetPackage, true),
            (OsdEditOutcome{OsdEditOutcome::Kind::Changed, {}}));
  Status checked = check_widget_installed(console_.paths());
  EXPECT_TRUE(checked) << checked.error();
}

// Of the four PNGs, only the two solid ones count as skin icons. The palette image and block4x2
// are not among skins.
TEST_F(WidgetSetup, ReadyWidgetWithItsFilesAndSkins) {
  console_.install();
  testing::write_solid_png(console_.skin_dir() / "btn-play-n.png", 4, 4, 1, 2, 3);
  testing::write_solid_png(console_.skin_dir() / "ic-next-f.png", 4, 4, 1, 2, 3);
  testing::write_png(console_.skin_dir() / "btn-prev-n.png", 3 /* palette */, 2, 1, {0, 1});
  testing::write_solid_png(console_.skin_dir() / "block4x2.png", 540, 260, 9, 9, 9);
  LogCapture log(log::widget());
  auto w = setup();
  ASSERT_TRUE(w) << log.text();
  EXPECT_EQ(log.text(), "info widget: canvas " + canvas_file() + " ready, 2 skin icons\n");
  EXPECT_EQ(w->skins.size(), 2u);
  EXPECT_TRUE(w->skins.contains("btn-play-n"));
  EXPECT_TRUE(w->skins.contains("ic-next-f"));
  EXPECT_TRUE(w->text.font_regular && w->text.font_bold);
  EXPECT_TRUE(w->background);
  // A fresh widget has a zeroed kCanvasBytes canvas and an empty last_written. It is unfocused at
  // index 2, with no write failures yet.
  EXPECT_EQ(w->canvas, std::vector<std::uint8_t>(kCanvasBytes, 0));
  EXPECT_TRUE(w->last_written.empty());
  EXPECT_EQ(w->focus_index, 2u);
  EXPECT_FALSE(w->focused);
  EXPECT_EQ(w->write_failures, 0u);
  // The canvas file is sized to kCanvasBytes, and the command file is left empty.
  EXPECT_EQ(fs::file_size(canvas_file()), kCanvasBytes);
  EXPECT_EQ(fs::file_size(cmd_file()), 0u);
  struct stat st {};
  ASSERT_EQ(::fstat(w->canvas_fd.get(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  // The poller runs: a word written to the command file arrives.
  quavermix::testing::write_file(cmd_file(), "enable\n");
  std::optional<std::string> word;
  EXPECT_EQ(words_.recv_for(word, std::chrono::seconds(5)), RecvStatus::Value);
  EXPECT_EQ(word, "enable");
}

TEST_F(WidgetSetup, NoSkinsNoFontsStillRuns) {
  console_.install();
  LogCapture log(log::widget());
  auto [tx, rx] = make_channel<std::string>();
  // A resource folder that does not exist gives zero icons, no fonts and no background, but setup
  // still succeeds.
  auto w = setup_widget(console_.paths(), console_.root() / "no-res", std::move(tx));
  ASSERT_TRUE(w);
  EXPECT_TRUE(log.has("info widget: canvas " + canvas_file() + " ready, 0 skin icons")) << log.text();
  EXPECT_FALSE(w->text.font_regular);
  EXPECT_FALSE(w->text.font_bold);
  EXPECT_FALSE(w->background);
}

// A link, a dangling link or a FIFO at the command-file path is replaced by an empty regular file,
// and setup goes on. A directory there turns the widget off with a warning. The link target keeps
// its content, and the dangling target is never created.
TEST(WidgetSetupCommandFile, RepairedOrSwitchesTheWidgetOff) {
  enum class Plant { Link, DanglingLink, Fifo, Directory };
  struct Case {
    const char* what;
    Plant plant;
    bool on;
  } cases[] = {
      {"link", Plant::Link, true},
      {"dangling link", Plant::DanglingLink, true},
      {"fifo", Plant::Fifo, true},
      {"directory", Plant::Directory, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A console of its own for each case: the poller of an earlier case never sees this one.
    testing::FakeConsole console;
    console.install();
    const std::string cmd = console.expected_cmd();
    const fs::path elsewhere = console.root() / "elsewhere";
    quavermix::testing::write_file(elsewhere, "keep me");
    fs::create_directories(console.paths().widget_canvas_dir);
    switch (c.plant) {
      case Plant::Link: fs::create_symlink(elsewhere, cmd); break;
      case Plant::DanglingLink: fs::create_symlink(console.root() / "nowhere", cmd); break;
      case Plant::Fifo: ASSERT_EQ(::mkfifo(cmd.c_str(), 0666), 0); break;
      case Plant::Directory: fs::create_directories(cmd); break;
    }
    LogCapture log(log::widget());
    auto [tx, rx] = make_channel<std::string>();
    auto w = setup_widget(console.paths(), testing::res_dir(), std::move(tx));
    EXPECT_EQ(w.has_value(), c.on) << log.text();
    struct stat st {};
    ASSERT_EQ(::lstat(cmd.c_str(), &st), 0);
    if (c.on) {
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_size, 0);
    } else {
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(log.text(), "warning widget: off, " + cmd + " is not a regular file\n");
    }
    EXPECT_EQ(quavermix::testing::read_file(elsewhere), "keep me");
    EXPECT_FALSE(fs::exists(console.root() / "nowhere"));
  }
}

// A directory, a link, a dangling link or a FIFO at the canvas path each turns the widget off with
// the same warning, without following the path, so the log holds four identical lines.
TEST_F(WidgetSetup, CanvasFileIsNeverFollowedNorTruncated) {
  console_.install();
  const fs::path dir = console_.paths().widget_canvas_dir;
  const fs::path elsewhere = console_.root() / "elsewhere";
  quavermix::testing::write_file(elsewhere, "keep me");

  // Each plant starts from an empty canvas folder, so earlier plants do not carry over.
  auto plant_and_setup = [&](const std::function<void()>& plant) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    plant();
    return setup();
  };
  LogCapture log(log::widget());
  EXPECT_FALSE(plant_and_setup([&] { fs::create_directories(canvas_file()); }));
  EXPECT_TRUE(fs::is_directory(canvas_file()));
  EXPECT_FALSE(plant_and_setup([&] { fs::create_symlink(elsewhere, canvas_file()); }));
  EXPECT_EQ(quavermix::testing::read_file(elsewhere), "keep me");
  EXPECT_FALSE(plant_and_setup([&] { fs::create_symlink(console_.root() / "nowhere", canvas_file()); }));
  EXPECT_FALSE(fs::exists(console_.root() / "nowhere"));  // the link's target is never created
  EXPECT_FALSE(plant_and_setup([&] { ASSERT_EQ(::mkfifo(canvas_file().c_str(), 0666), 0); }));
  const std::string line = "warning widget: off, " + canvas_file() + " is not a regular file\n";
  EXPECT_EQ(log.text(), line + line + line + line);

  // Sizes: a short file grows with its bytes kept, a long one keeps its length.
  auto w = plant_and_setup([&] { quavermix::testing::write_file(canvas_file(), std::string(100, 'a')); });
  ASSERT_TRUE(w);
  const std::string grown = quavermix::testing::read_file(canvas_file());
  EXPECT_EQ(grown.size(), kCanvasBytes);
  EXPECT_EQ(grown.substr(0, 100), std::string(100, 'a'));
  // A file longer than kCanvasBytes keeps its full 1,000,000 bytes.
  w = plant_and_setup([&] { quavermix::testing::write_file(canvas_file(), std::string(1'000'000, 'b')); });
  ASSERT_TRUE(w);
  EXPECT_EQ(fs::file_size(canvas_file()), 1'000'000u);
}

// The canvas folder fails if it is a symlink to a directory (the link target stays empty), a plain
// file, or a directory owned by another uid.
TEST_F(WidgetSetup, CanvasFolderMustBeARealDirectory) {
  console_.install();
  const fs::path dir = console_.paths().widget_canvas_dir;
  fs::create_directories(console_.root() / "other");
  fs::create_directories(dir.parent_path());
  fs::create_directory_symlink(console_.root() / "other", dir);
  LogCapture log(log::widget());
  EXPECT_FALSE(setup());
  EXPECT_EQ(log.text(), "warning widget: off, cannot create " + dir.string() + ": not a directory\n");
  EXPECT_TRUE(fs::is_empty(console_.root() / "other"));

  fs::remove(dir);
  quavermix::testing::write_file(dir, "a file");
  LogCapture log2(log::widget());
  EXPECT_FALSE(setup());
  EXPECT_TRUE(log2.text().starts_with("warning widget: off, cannot create " + dir.string() + ": ")) << log2.text();

  // A folder of another user: whoever owns it could swap the files inside for links.
  fs::remove(dir);
  fs::create_directories(dir);
  // chown to uid 65534 needs privileges, so the last part is skipped where it fails.
  if (::chown(dir.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot hand a folder to another user here";
  LogCapture log3(log::widget());
  EXPECT_EQ(setup().has_value(), ::geteuid() == 65534);
  EXPECT_EQ(log3.text(), "warning widget: off, cannot create " + dir.string() + ": owned by uid 65534, not " +
                             std::to_string(::geteuid()) + "\n");
  // An unaccepted folder gets no command file inside it.
  EXPECT_FALSE(fs::exists(dir / "widget_cmd"));
}

// Whatever the umask or an earlier run left, the canvas folder and its two files end up ours and
// written by us alone: no other local user can swap the frame or write words for the widget.
TEST(WidgetSetupCanvasModes, FolderAndFilesAreWritableByUsAlone) {
  enum class Left { Nothing, OpenToAll, Narrower, ForeignFiles, LinkedElsewhere };
  struct Case {
    const char* what;
    Left left;
  } cases[] = {
      {"made under umask 0", Left::Nothing},
      {"ours, left open to everyone", Left::OpenToAll},
      {"ours, left narrower", Left::Narrower},
      {"files of another user in a folder that was open", Left::ForeignFiles},
      {"ours, but linked from elsewhere too", Left::LinkedElsewhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Handing files to uid 65534 needs root, so this case is skipped otherwise.
    if (c.left == Left::ForeignFiles && ::geteuid() != 0) continue;  // handing files to another user needs root
    // A console of its own for each case: the poller of an earlier case never sees this one.
    testing::FakeConsole console;
    console.install();
    const fs::path dir = console.paths().widget_canvas_dir;
    const std::string files[] = {console.expected_cmd(), console.expected_canvas()};
    if (c.left != Left::Nothing) {
      fs::create_directories(dir);
      // Narrower leaves 0700/0600. The other cases leave 0777 on the folder and 0666 on the files,
      // or 0644 for LinkedElsewhere.
      ASSERT_EQ(::chmod(dir.c_str(), c.left == Left::Narrower ? 0700 : 0777), 0);
      for (const std::string& f : files) {
        quavermix::testing::write_file(f, "key_a\n");
        ASSERT_EQ(::chmod(f.c_str(), c.left == Left::Narrower ? 0600 : c.left == Left::LinkedElsewhere ? 0644 : 0666),
                  0);
        if (c.left == Left::ForeignFiles) {
          ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
        }
        // A hard link gives the old file a second name (nlink 2), so it must be replaced rather
        // than kept.
        if (c.left == Left::LinkedElsewhere) fs::create_hard_link(f, f + ".elsewhere");
      }
    }
    // Whatever was there before: a file only we could write is kept, any other is replaced, so
    // a descriptor someone opened back then, or another name of it, reaches nothing of ours.
    // Held open through the set-up, as another user could: the old files' inodes stay taken.
    std::vector<UniqueFd> held;
    std::vector<ino_t> before;
    for (const std::string& f : files) {
      held.emplace_back(::open(f.c_str(), O_RDONLY | O_CLOEXEC));
      struct stat old_st {};
      // 0 stands for "no old file" in the Nothing case, where open fails.
      before.push_back(held.back() && ::fstat(held.back().get(), &old_st) == 0 ? old_st.st_ino : 0);
    }
    std::optional<HomeWidget> w;
    {
      // Restores the old umask when the block ends, even after a failed ASSERT.
      struct UmaskZero {
        mode_t old = ::umask(0);
        ~UmaskZero() { ::umask(old); }
      } umask_zero;
      LogCapture log(log::widget());
      auto [tx, rx] = make_channel<std::string>();
      w = setup_widget(console.paths(), testing::res_dir(), std::move(tx));
      ASSERT_TRUE(w) << log.text();
    }
    struct stat st {};
    for (auto [path, mode] : {std::pair{dir.string(), 0755u}, {files[0], 0644u}, {files[1], 0644u}}) {
      SCOPED_TRACE(path);
      ASSERT_EQ(::lstat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode);
      EXPECT_EQ(st.st_uid, ::geteuid());
      if (S_ISREG(st.st_mode)) {
        EXPECT_EQ(st.st_nlink, 1u);
      }
    }
    for (std::size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(files[i]);
      struct stat now_st {};
      ASSERT_EQ(::lstat(files[i].c_str(), &now_st), 0);
      // Only Narrower files, which only we could write, keep their inode. Every other leftover
      // gets a new inode, because the held descriptor keeps the old inode in use. The old content
      // stays reachable through the other name.
      if (c.left == Left::Narrower) {
        EXPECT_EQ(now_st.st_ino, before[i]);
      } else if (c.left != Left::Nothing) {
        EXPECT_NE(now_st.st_ino, before[i]);
      }
      if (c.left == Left::LinkedElsewhere) {
        EXPECT_EQ(quavermix::testing::read_file(files[i] + ".elsewhere"), "key_a\n");
      }
    }
    // The descriptor the frames go to is that very file.
    struct stat open_st {};
    // After the loop, st holds the canvas file's lstat, so this checks that canvas_fd refers to
    // that very inode.
    ASSERT_EQ(::fstat(w->canvas_fd.get(), &open_st), 0);
    EXPECT_EQ(open_st.st_ino, st.st_ino);
    EXPECT_EQ(open_st.st_uid, ::geteuid());
  }
}

}  // namespace
}  // namespace quavermix::daemon
