/*
 * Runs ui_main end to end with a FakeKernel whose DRM and fbdev opens both fail with ENOENT, so
 * the display falls back to headless, inside a temporary working directory, and with the quit flag
 * already set so the frame loop ends at once. Checks the console lines, exit status 1 for a
 * missing resource folder or main font, the exact-match language rule, and the AppStartup handed
 * to the factory.
 */
#include "ui/platform/ui_main.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "ui/platform/placeholder_app.hpp"
#include "ui/platform/tests/fake_kernel.hpp"
#include "ui/platform/tests/temp_dir.hpp"
#include "ui/text/tests/bitmap_font.hpp"

namespace quavermix::ui {
namespace {

// Fonts from the source tree; tests that need them skip when the font files are absent.
const std::filesystem::path kRealRes = std::filesystem::path(QUAVERMIX_SOURCE_DIR) / "res";

class UiMainTest : public ::testing::Test {
 protected:
  // tmp is declared before cwd, so the folder exists before the working directory moves into it,
  // and the old directory is restored before the folder is removed.
  UiMainTest() : cwd(tmp.path()) {
    kernel.open_errors["/dev/dri/card0"] = ENOENT;
    kernel.open_errors["/dev/fb0"] = ENOENT;
    std::filesystem::create_directories(tmp / "input");
    env.res = kRealRes.string();
  }

  int run() {
    // The input folder is empty, so no event nodes are found, and self_exe names no file, so no
    // executable-based candidates are added.
    UiPaths paths{{"/dev/dri/card0", "/dev/fb0"}, (tmp / "input").string(), tmp / "no-exe",
                  "cache/search_history.txt",          tmp / "power_supply",
                  tmp / "wireless",                    (tmp / "quavermix.sock").string()};
    auto factory = [this](AppStartup s) {
      // The factory keeps the startup in the fixture, and PlaceholderApp receives that stored
      // copy, which the test can inspect after run returns.
      started = std::move(s);
      return std::unique_ptr<FrameApp>(std::make_unique<PlaceholderApp>(*started));
    };
    return ui_main(paths, env, {kernel, clock, console, quit, factory});
  }

  testing::TempDir tmp;
  testing::ScopedCwd cwd;
  testing::FakeKernel kernel;
  SteadyClock clock;
  std::atomic<bool> quit{true};  // the loop ends before its first frame
  UiEnvironment env;
  std::optional<AppStartup> started;
  std::ostringstream out, err;
  Console console{&out, &err};
};

TEST_F(UiMainTest, StartsAndLeavesInOrder) {
  if (!std::filesystem::exists(kRealRes / "fonts" / "BeVietnamPro-Bold.ttf")) GTEST_SKIP() << "run scripts/setup";
  env.shot_dir = (tmp / "shots").string();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(out.str(), "Quavermix UI 0.1.0\nUI exit\n");
  EXPECT_EQ(err.str(),
            "drm unavailable (open /dev/dri/card0: No such file or directory), trying /dev/fb0\n"
            "Notice: open /dev/fb0: No such file or directory, running headless\n"
            "Notice: no /dev/input/event* nodes, input disabled\n");
  ASSERT_TRUE(started);
  // Regular, SemiBold and Bold are the three main fonts loaded.
  EXPECT_EQ(started->fonts.main.size(), 3u);
  EXPECT_EQ(started->format, kFormatXrgb);
  EXPECT_EQ(started->search_history, "cache/search_history.txt");
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "shots"));
}

TEST_F(UiMainTest, OnlyExactlyEnSelectsEnglish) {
  if (!std::filesystem::exists(kRealRes / "fonts" / "BeVietnamPro-Bold.ttf")) GTEST_SKIP() << "run scripts/setup";
  // Only the exact string "en" selects English: case, region suffix and an unset variable all do
  // not.
  for (auto [lang, english] : {std::pair<std::optional<std::string>, bool>{"en", true},
                               {"EN", false}, {"en_US", false}, {"vi", false}, {std::nullopt, false}}) {
    env.lang = lang;
    // Each run reuses the fixture and overwrites started.
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(started->english, english) << lang.value_or("(unset)");
  }
}

TEST_F(UiMainTest, NoResourceFolderExitsWithStatus1) {
  // The variable names a missing folder and no relative candidate exists under the temporary
  // directory.
  env.res = (tmp / "empty").string();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(out.str(), "Quavermix UI 0.1.0\n");
  EXPECT_EQ(err.str(), "cannot find the res/fonts folder (set QUAVERMIX_RES)\n");
  EXPECT_FALSE(started);
}

TEST_F(UiMainTest, LaterCandidatesAreTriedAndAMissingMainFontExitsWithStatus1) {
  env.res = (tmp / "nothing-here").string();
  // The variable's folder is missing, so the relative package/res candidate is chosen; its fonts
  // folder is empty, and the error names the relative path of the first font looked for.
  std::filesystem::create_directories(tmp / "package" / "res" / "fonts");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(err.str(), "fonts: package/res/fonts/BeVietnamPro-Regular.ttf: No such file or directory\n");
  EXPECT_FALSE(started);
}

// A main font that opens but cannot draw would leave a screen nobody can leave.
TEST_F(UiMainTest, MainFontWithoutOutlinesExitsWithStatus1) {
  if (!std::filesystem::exists(kRealRes / "fonts" / "BeVietnamPro-Bold.ttf")) GTEST_SKIP() << "run scripts/setup";
  const auto fonts = tmp / "res" / "fonts";
  std::filesystem::create_directories(fonts);
  std::filesystem::copy_file(kRealRes / "fonts" / "BeVietnamPro-Regular.ttf", fonts / "BeVietnamPro-Regular.ttf");
  std::filesystem::copy_file(kRealRes / "fonts" / "BeVietnamPro-SemiBold.ttf", fonts / "BeVietnamPro-SemiBold.ttf");
  // Two real fonts beside a bitmap-only Bold, so only the outline check fails.
  testing::write_bitmap_font(fonts / "BeVietnamPro-Bold.ttf");
  env.res = (tmp / "res").string();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(out.str(), "Quavermix UI 0.1.0\n");
  EXPECT_EQ(err.str(), "fonts: " + (fonts / "BeVietnamPro-Bold.ttf").string() + ": not a scalable outline font\n");
  EXPECT_FALSE(started);
}

}  // namespace
}  // namespace quavermix::ui
