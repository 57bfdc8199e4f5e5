// The settings-file edit byte for byte, and the mute/restore round trip on real files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "daemon/bgm/menu_music.hpp"
#include "common/files.hpp"
#include "testing/support/file_size_limit.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;

// One settings text, the volume parse_bgmvol should find in it, and the text with_bgmvol should
// give for 0. A nullopt in muted means the key was not found.
struct EditCase {
  const char* name;
  std::string before;
  std::optional<std::uint32_t> volume;  // what the reader sees
  std::optional<std::string> muted;     // the text after setting 0
};

// "too large" and "no digits" show that with_bgmvol still edits when the number does not parse. A
// space before the colon, a missing key or an unquoted key leaves both functions with nothing.
TEST(MenuMusicText, EditsOnlyTheDigits) {
  const EditCase cases[] = {
      {"plain", R"({"vol":5,"bgmvol":35,"lang":"en"})", 35, R"({"vol":5,"bgmvol":0,"lang":"en"})"},
      {"spaces and newlines kept", "{\n  \"bgmvol\":\t \n 100 ,\r\n  \"x\": 1\n}",
       100, "{\n  \"bgmvol\":\t \n 0 ,\r\n  \"x\": 1\n}"},
      {"first key only", R"({"bgmvol":7,"bgmvol":8})", 7, R"({"bgmvol":0,"bgmvol":8})"},
      {"leading zeros", R"({"bgmvol":007})", 7, R"({"bgmvol":0})"},
      {"largest", R"({"bgmvol":4294967295})", 4294967295u, R"({"bgmvol":0})"},
      {"too large", R"({"bgmvol":4294967296})", std::nullopt, R"({"bgmvol":0})"},
      {"no digits", R"({"bgmvol":"35"})", std::nullopt, R"({"bgmvol":0"35"})"},
      {"space before colon", R"({"bgmvol" : 35})", std::nullopt, std::nullopt},
      {"no key", R"({"vol":35})", std::nullopt, std::nullopt},
      {"unquoted key", R"({bgmvol:35})", std::nullopt, std::nullopt},
      {"empty", "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_bgmvol(c.before), c.volume);
    EXPECT_EQ(with_bgmvol(c.before, 0), c.muted);
  }
}

// Gives each test its own folder, named by pid and test name, with the settings file under "mnt"
// and the saved copy beside it. The folder is wiped before and after each test.
class MenuMusicFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("bgm-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "mnt");
    files_ = {dir_ / "mnt" / "system.json", dir_ / "bgmvol.saved"};
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes in binary mode, so the bytes compared later are exactly the ones given.
  static void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  // Turns read_file's result into an optional, so a missing file compares equal to nullopt.
  static std::optional<std::string> get(const fs::path& p) {
    auto r = read_file(p);
    if (!r) return std::nullopt;
    return *r;
  }

  fs::path dir_;
  MenuMusicFiles files_;
};

// The tabs, the space after the colon and the trailing newline check that the edit keeps every
// other byte.
constexpr const char* kSettings = "{\n\t\"volume\": 12,\n\t\"bgmvol\": 35,\n\t\"theme\": \"../Themes/x/\"\n}\n";

// Runs a mute, a second mute after a manual change of the volume, and two restores in a row.
TEST_F(MenuMusicFilesTest, MuteThenRestoreRoundTrip) {
  put(files_.settings, kSettings);
  ::chmod(files_.settings.c_str(), 0640);
  bgm_mute(files_);
  EXPECT_EQ(get(files_.settings), *with_bgmvol(kSettings, 0));
  EXPECT_EQ(get(files_.saved), "35");
  // The temporary used for the write must not be left behind.
  EXPECT_FALSE(fs::exists(sibling_path(files_.settings, "quavermix")));
  struct stat st {};
  ASSERT_EQ(::stat(files_.settings.c_str(), &st), 0);
  // The replaced settings file keeps the 0640 mode set above.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // The user raises the menu volume by hand; the next mute keeps the first saved value.
  put(files_.settings, *with_bgmvol(kSettings, 80));
  // The second mute sees 80, but the saved copy already holds 35, so only the settings are set to
  // 0.
  bgm_mute(files_);
  EXPECT_EQ(get(files_.saved), "35");
  EXPECT_EQ(parse_bgmvol(*get(files_.settings)), 0u);

  bgm_restore(files_);
  // Restoring 35 gives back the original text byte for byte.
  EXPECT_EQ(get(files_.settings), kSettings);
  EXPECT_FALSE(fs::exists(files_.saved));
  bgm_restore(files_);  // nothing saved: nothing to do
  EXPECT_EQ(get(files_.settings), kSettings);
}

// In each case mute must neither create a saved copy nor change the settings. The settings file is
// removed first so that no case leaks into the next.
TEST_F(MenuMusicFilesTest, NothingToDo) {
  struct Case {
    const char* name;
    std::optional<std::string> settings;
  };
  const Case cases[] = {
      {"no settings file", std::nullopt},
      {"already 0", R"({"bgmvol":0})"},
      {"space before colon", R"({"bgmvol" :35})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(files_.settings);
    if (c.settings) put(files_.settings, *c.settings);
    bgm_mute(files_);
    EXPECT_FALSE(fs::exists(files_.saved));
    EXPECT_EQ(get(files_.settings), c.settings);
  }
}

// A saved copy that parses wins over the live 35. One that does not parse counts as absent, so
// mute overwrites it with 35. In every case restore removes the copy.
TEST_F(MenuMusicFilesTest, SavedCopy) {
  struct Case {
    const char* name;
    std::string saved;
    std::string restored;  // the volume after mute then restore
  };
  const Case cases[] = {
      {"left by an earlier run", "20", "20"},
      {"with a newline", "35\n", "35"},
      {"cut short: counts as absent", "", "35"},
      {"garbage: counts as absent", "x1", "35"},
      {"too large: counts as absent", "99999999999", "35"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(files_.settings, R"({"bgmvol":35})");
    put(files_.saved, c.saved);
    bgm_mute(files_);
    EXPECT_EQ(get(files_.settings), R"({"bgmvol":0})");
    bgm_restore(files_);
    EXPECT_EQ(get(files_.settings), R"({"bgmvol":)" + c.restored + "}");
    EXPECT_FALSE(fs::exists(files_.saved));
  }
}

// A restore with a saved copy that does not parse changes nothing and leaves the copy in place.
TEST_F(MenuMusicFilesTest, UnparsableSavedCopyIsNotRestored) {
  put(files_.settings, R"({"bgmvol":0})");
  put(files_.saved, "loud");
  bgm_restore(files_);
  EXPECT_EQ(get(files_.settings), R"({"bgmvol":0})");
  EXPECT_EQ(get(files_.saved), "loud");
}

// A folder with an entry sits at the temporary's path, so saving fails. The settings must then
// stay at 35, and no saved copy may appear.
TEST_F(MenuMusicFilesTest, FailedSaveDoesNotMute) {
  put(files_.settings, R"({"bgmvol":35})");
  fs::create_directories(sibling_path(files_.saved, "tmp") / "busy");  // the temporary cannot be made
  bgm_mute(files_);
  EXPECT_EQ(get(files_.settings), R"({"bgmvol":35})");
  EXPECT_FALSE(fs::exists(files_.saved));
}

using quavermix::testing::FileSizeLimit;

// The pad makes the text over 4000 bytes, so a 1024-byte file size limit cuts the write short. In
// both cases the original file stays and no temporary remains.
TEST_F(MenuMusicFilesTest, FailedWriteLeavesTheOriginal) {
  std::string before = R"({"bgmvol":35,"pad":")" + std::string(4000, 'p') + "\"}";
  struct Case {
    const char* name;
    std::function<void()> break_it;
    std::function<void()> undo;
  };
  const fs::path tmp = sibling_path(files_.settings, "quavermix");
  // Kept in an optional so that undo can lift the limit before the file is read back.
  std::optional<FileSizeLimit> limit;
  const Case cases[] = {
      {"write cut short", [&] { limit.emplace(1024); }, [&] { limit.reset(); }},
      {"temporary in the way", [&] { fs::create_directories(tmp / "x"); }, [&] { fs::remove_all(tmp); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(files_.settings, before);
    c.break_it();
    EXPECT_FALSE(write_bgmvol(files_.settings, before, 0));
    c.undo();
    EXPECT_EQ(get(files_.settings), before);
    EXPECT_FALSE(fs::exists(tmp));
  }
}

// A symlink at the temporary's path is replaced, not followed. The write succeeds and the link's
// target keeps its content.
TEST_F(MenuMusicFilesTest, StaleTemporaryAndLinksAreReplaced) {
  put(files_.settings, R"({"bgmvol":35})");
  const fs::path victim = dir_ / "victim";
  put(victim, "keep");
  fs::create_symlink(victim, sibling_path(files_.settings, "quavermix"));
  EXPECT_TRUE(write_bgmvol(files_.settings, R"({"bgmvol":35})", 0));
  EXPECT_EQ(get(files_.settings), R"({"bgmvol":0})");
  EXPECT_EQ(get(victim), "keep");
}

}  // namespace
}  // namespace quavermix::daemon
