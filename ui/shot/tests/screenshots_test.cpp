/*
 * Drives Screenshots against a temporary folder to check shot timing, numbering, and error reports
 * on the console's error stream. It also checks how an existing file or link at a shot's path is
 * treated.
 */
#include "ui/shot/screenshots.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ui/platform/tests/temp_dir.hpp"

namespace quavermix::ui {
namespace {

using namespace std::chrono_literals;
const Screenshots::time_point t0{};

class ScreenshotsTest : public ::testing::Test {
 protected:
  testing::TempDir tmp;
  Surface frame{4, 3};
  std::ostringstream out, err;
  Console console{&out, &err};
};

TEST_F(ScreenshotsTest, FirstAfterTwoSecondsThenEveryFourFromTheShot) {
  auto shots = Screenshots::setup(tmp / "a" / "b", t0);  // parents made too
  // The next shot is due 4 s after the shot actually taken, not after its due time. The shot at
  // 6100 ms makes 10099 ms too early and 10100 ms due.
  for (auto [at, files] : {std::pair{1999ms, 0}, {2000ms, 1}, {5999ms, 1}, {6100ms, 2}, {10099ms, 2}, {10100ms, 3}}) {
    shots.maybe_take(frame, kFormatXrgb, t0 + at, console);
    EXPECT_EQ(shots.counter(), static_cast<std::uint32_t>(files)) << at.count();
  }
  for (auto name : {"shot-000.png", "shot-001.png", "shot-002.png"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(tmp / "a" / "b" / name)) << name;
  }
  EXPECT_TRUE(err.str().empty());
}

TEST_F(ScreenshotsTest, NumbersGrowPastThreeDigits) {
  auto shots = Screenshots::setup(tmp.path(), t0);
  // Each call lands on its due time, so 1001 shots are taken, numbered 0 to 1000. Names are padded
  // to three digits but grow past them.
  for (int i = 0; i <= 1000; ++i) shots.maybe_take(frame, kFormatXrgb, t0 + 2s + i * 4s, console);
  EXPECT_TRUE(std::filesystem::exists(tmp / "shot-999.png"));
  EXPECT_TRUE(std::filesystem::exists(tmp / "shot-1000.png"));
}

TEST_F(ScreenshotsTest, FailedWritesAreReportedAndTheNumberIsNotReused) {
  // A regular file stands where a parent folder should be, so setup cannot create the folder and
  // every later write fails with ENOTDIR.
  std::ofstream(tmp / "file") << "x";
  auto folder = tmp / "file" / "shots";
  auto shots = Screenshots::setup(folder, t0);
  shots.maybe_take(frame, kFormatXrgb, t0 + 2s, console);
  shots.maybe_take(frame, kFormatXrgb, t0 + 6s, console);
  // The second message names shot-001, so the failed first shot still used up number 0.
  EXPECT_EQ(err.str(), "screenshot " + (folder / "shot-000.png").string() + ": Not a directory\n" +
                           "screenshot " + (folder / "shot-001.png").string() + ": Not a directory\n");
}

TEST_F(ScreenshotsTest, ALinkInPlaceOfAShotIsNotFollowed) {
  std::ofstream(tmp / "precious") << "keep";
  // The write must fail with ELOOP rather than write through the link, so the link's target keeps
  // its text.
  std::filesystem::create_symlink(tmp / "precious", tmp / "shot-000.png");
  auto shots = Screenshots::setup(tmp.path(), t0);
  shots.maybe_take(frame, kFormatXrgb, t0 + 2s, console);
  EXPECT_EQ(err.str(), "screenshot " + (tmp / "shot-000.png").string() + ": Too many levels of symbolic links\n");
  std::ifstream in(tmp / "precious");
  std::string content;
  in >> content;
  EXPECT_EQ(content, "keep");
}

TEST_F(ScreenshotsTest, AnEarlierShotIsOverwritten) {
  std::ofstream(tmp / "shot-000.png") << std::string(10'000, 'x');
  auto shots = Screenshots::setup(tmp.path(), t0);
  // The 10,000-byte file is replaced, not kept or appended to. Each 13-byte row is a filter byte
  // and 4 pixels of 3 bytes.
  shots.maybe_take(frame, kFormatXrgb, t0 + 2s, console);
  // 8 + 25 + 12 + (2 + 5 + 3 x 13 + 4) + 12
  EXPECT_EQ(std::filesystem::file_size(tmp / "shot-000.png"), 107u);
}

}  // namespace
}  // namespace quavermix::ui
