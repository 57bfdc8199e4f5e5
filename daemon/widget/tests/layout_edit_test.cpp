// The launcher layout edit on real files: before and after for install, uninstall, already
// done and refused inputs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/files.hpp"
#include "daemon/widget/layout_edit.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using Kind = OsdEditOutcome::Kind;

// The uneven spacing and the 1.50 number make the exact byte comparisons below prove that an edit
// rewrites only the package text and leaves every other byte as it was.
const std::string kStock = R"({
  "version": 2,
  "widgetlist": [
    { "package": "com.trimui.osd.app.clock", "x": 0 },
    {"package":"com.trimui.osd.app.musicplayer","x":540,  "y": 1.50}
  ]
}
)";

// Each search resumes just past the inserted text, so a replacement that itself contains `from` is
// not matched again; replacing "a" with "aa" in "a" gives "aa" and stops.
std::string replaced(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
  return s;
}
// The layout expected after an install: kStock with only the package id swapped.
const std::string kOurs = replaced(kStock, kStockWidgetPackage, kOurWidgetPackage);

class LayoutEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test runs apart, and remove_all clears anything left by an
    // earlier run that had the same id.
    dir_ = fs::temp_directory_path() / ("layout-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    layout_ = dir_ / "osdlayout.json";
    // The backup name the edit is expected to use; the tests check when it appears and that a
    // present one is never replaced.
    backup_ = dir_ / "osdlayout.json.quavermix.orig";
  }
  void TearDown() override { fs::remove_all(dir_); }

  void put(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
  std::optional<std::string> get(const fs::path& p) {
    auto r = read_file(p);
    if (!r) return std::nullopt;
    return *r;
  }
  // Install swaps the stock id for ours and passes true; uninstall swaps back and passes false,
  // and only installs leave a backup in the tests below.
  OsdEditOutcome install() { return edit_osd_layout(layout_, kStockWidgetPackage, kOurWidgetPackage, true); }
  OsdEditOutcome uninstall() { return edit_osd_layout(layout_, kOurWidgetPackage, kStockWidgetPackage, false); }
  // Refusals about the file's content start with the path and ": ", while read and write refusals
  // are worded differently, as ReadChecks and WriteFailures show.
  std::string in_layout(const std::string& why) { return layout_.string() + ": " + why; }

  fs::path dir_, layout_, backup_;
};

TEST_F(LayoutEditTest, InstallThenUninstall) {
  put(layout_, kStock);
  ::chmod(layout_.c_str(), 0640);
  EXPECT_EQ(install(), (OsdEditOutcome{Kind::Changed, {}}));
  EXPECT_EQ(get(layout_), kOurs);
  EXPECT_EQ(get(backup_), kStock);
  struct stat st {};
  ASSERT_EQ(::stat(layout_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The temporary file written beside the layout is gone after a successful edit.
  EXPECT_FALSE(fs::exists(dir_ / "osdlayout.json.quavermix.tmp"));

  // Any backup already present, whatever it holds, survives the install after the uninstall below.
  put(backup_, "older backup");
  EXPECT_EQ(install(), (OsdEditOutcome{Kind::AlreadyDone, {}}));
  EXPECT_EQ(uninstall(), (OsdEditOutcome{Kind::Changed, {}}));
  EXPECT_EQ(get(layout_), kStock);
  EXPECT_EQ(install(), (OsdEditOutcome{Kind::Changed, {}}));
  EXPECT_EQ(get(backup_), "older backup");  // never rewritten
}

TEST_F(LayoutEditTest, UninstallMakesNoBackup) {
  put(layout_, kOurs);
  EXPECT_EQ(uninstall(), (OsdEditOutcome{Kind::Changed, {}}));
  EXPECT_EQ(get(layout_), kStock);
  EXPECT_FALSE(fs::exists(backup_));
  EXPECT_EQ(uninstall(), (OsdEditOutcome{Kind::AlreadyDone, {}}));
}

// With our id already listed, install still reports Changed and swaps only the stock entry, so the
// list ends up naming our package twice.
TEST_F(LayoutEditTest, BothListed) {
  const std::string both = R"({"widgetlist":[{"package":"com.quavermix.osd.app.player"},{"package":"com.trimui.osd.app.musicplayer"}]})";
  put(layout_, both);
  EXPECT_EQ(install(), (OsdEditOutcome{Kind::Changed, {}}));
  EXPECT_EQ(get(layout_), replaced(both, kStockWidgetPackage, kOurWidgetPackage));
}

TEST_F(LayoutEditTest, RefusedInputsLeaveTheFile) {
  struct Case {
    const char* name;
    std::string text;
    std::string why;  // after the path and ": "
  };
  const Case cases[] = {
      {"id elsewhere too",
       R"({"widgetlist":[{"package":"com.trimui.osd.app.musicplayer"}],"default":"com.trimui.osd.app.musicplayer"})",
       "edit would change more than the widget package"},
      {"id as a key",
       R"({"widgetlist":[{"package":"com.trimui.osd.app.musicplayer"}],"com.trimui.osd.app.musicplayer":1})",
       "edit would change more than the widget package"},
      {"id written with an escape",
       R"({"widgetlist":[{"package":"com.trimui.osd.app.music\u0070layer"}]})",
       "edit would change more than the widget package"},
      {"widgetlist is an object", R"({"widgetlist":{"package":"com.trimui.osd.app.musicplayer"}})",
       "no \"widgetlist\" array"},
      {"no widgetlist", R"([1,2])", "no \"widgetlist\" array"},
      {"stock widget absent", R"({"widgetlist":[{"package":"x"},{"package":7},3]})",
       "com.trimui.osd.app.musicplayer is not in the widget list"},
      {"not JSON", R"({"widgetlist":[)", "not valid JSON: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(layout_, c.text);
    auto got = install();
    EXPECT_EQ(got.kind, Kind::Skipped);
    // starts_with is used because the "not JSON" reason continues with the parser's own detail
    // after "not valid JSON: ".
    EXPECT_TRUE(got.reason.starts_with(in_layout(c.why))) << got.reason;
    EXPECT_EQ(get(layout_), c.text);
    EXPECT_FALSE(fs::exists(backup_));
  }
}

TEST_F(LayoutEditTest, ReadChecks) {
  const std::string padded = R"({"widgetlist":[{"package":"com.trimui.osd.app.musicplayer"}]})";
  // Trailing spaces are valid JSON whitespace, so a file of exactly kMaxLayoutBytes is still
  // accepted; one byte more is refused below.
  put(layout_, padded + std::string(kMaxLayoutBytes - padded.size(), ' '));
  EXPECT_EQ(install().kind, Kind::Changed);

  put(layout_, padded + std::string(kMaxLayoutBytes + 1 - padded.size(), ' '));
  EXPECT_EQ(install(), OsdEditOutcome::skipped(layout_.string() + " is too big for an osdd layout"));

  // A 0xff byte can never occur in UTF-8, so the text is refused with the path prefix and the
  // parser's message.
  put(layout_, "{\"widgetlist\":[\"\xff\"]}");
  EXPECT_EQ(install(), OsdEditOutcome::skipped(in_layout("stream did not contain valid UTF-8")));

  fs::remove(layout_);
  fs::create_directory(layout_);
  EXPECT_EQ(install(), OsdEditOutcome::skipped(layout_.string() + " is not a regular file"));
}

TEST_F(LayoutEditTest, PrintedLine) {
  // The quotes in the name check that the printed Skipped line escapes each quote in the reason
  // with a backslash.
  fs::path missing = dir_ / "no \"such\".json";
  EXPECT_EQ(osd_layout_edit(LayoutEditMode::Install, missing),
            "quavermixd --osd-install: Skipped(\"" + replaced(missing.string(), "\"", "\\\"") +
                ": No such file or directory\")");
  put(layout_, kOurs);
  EXPECT_EQ(osd_layout_edit(LayoutEditMode::Uninstall, layout_), "quavermixd --osd-uninstall: Changed");
  EXPECT_EQ(osd_layout_edit(LayoutEditMode::Uninstall, layout_), "quavermixd --osd-uninstall: AlreadyDone");
}

TEST_F(LayoutEditTest, WriteFailures) {
  struct Case {
    const char* name;
    fs::path in_the_way;         // a busy folder where a temporary file must go
    bool existing_backup;
    std::optional<std::string> why;
  };
  // Temporary names add ".quavermix.tmp" to the target's full name, for the backup and for the
  // layout alike.
  const fs::path backup_tmp = dir_ / "osdlayout.json.quavermix.orig.quavermix.tmp";
  const fs::path layout_tmp = dir_ / "osdlayout.json.quavermix.tmp";
  const Case cases[] = {
      {"backup cannot be written", backup_tmp, false,
       "cannot back up " + backup_.string() + ": Is a directory"},
      {"layout cannot be written", layout_tmp, true, "cannot write " + layout_.string() + ": Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a known backup: none, or one holding "kept".
    fs::remove_all(backup_);
    if (c.existing_backup) put(backup_, "kept");
    put(layout_, kStock);
    fs::create_directories(c.in_the_way / "busy");
    EXPECT_EQ(install(), OsdEditOutcome::skipped(*c.why));
    // In both cases the layout stays stock: a failed backup stops the edit before the layout is
    // touched, and a failed layout write leaves the earlier backup as it was.
    EXPECT_EQ(get(layout_), kStock);
    EXPECT_EQ(get(backup_), c.existing_backup ? std::optional<std::string>("kept") : std::nullopt);
    fs::remove_all(c.in_the_way);
  }
}

TEST_F(LayoutEditTest, BackupThatCannotBeCheckedIsNotOverwritten) {
  put(layout_, kStock);
  // A link to itself makes every stat that follows links fail, so the edit cannot tell whether a
  // backup exists and refuses rather than write over it.
  fs::create_symlink(backup_, backup_);  // a loop: its metadata cannot be read
  auto got = install();
  EXPECT_EQ(got, OsdEditOutcome::skipped("cannot back up " + backup_.string() + ": Too many levels of symbolic links"));
  EXPECT_EQ(get(layout_), kStock);
  EXPECT_TRUE(fs::is_symlink(backup_));
}

}  // namespace
}  // namespace quavermix::daemon
