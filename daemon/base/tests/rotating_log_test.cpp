/*
 * Checks open_rotating_log against real files in a temporary folder. A log larger than 1 MiB is
 * moved to its ".old" name and a fresh log is opened. A new log gets mode 0644 when the umask is
 * cleared. A folder that does not exist gives a descriptor that tests false.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "daemon/base/rotating_log.hpp"
#include "testing/support/process.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;

// Writes all of text through the descriptor. ASSERT inside a void helper only returns from the
// helper, so a short write fails the test while the caller keeps going.
void append(const UniqueFd& fd, const std::string& text) {
  ASSERT_EQ(::write(fd.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(RotatingLog, RotatesOnlyAboveOneMebibyte) {
  // The boundary lies at 1048576 bytes: a log of exactly 1 MiB stays in place, and one byte more
  // makes it rotate.
  struct Case {
    std::uintmax_t size;
    bool rotated;
  } cases[] = {{0, false}, {1048576, false}, {1048577, true}};
  for (const auto& c : cases) {
    testing::TempDir dir;
    testing::write_file(dir.path() / "ostinar.log", std::string(c.size, 'a'));
    testing::write_file(dir.path() / "ostinar.log.old", "older");
    {
      // The inner scope closes the descriptor before the file sizes are read back.
      UniqueFd fd = open_rotating_log(dir.path(), "ostinar.log");
      ASSERT_TRUE(fd);
      append(fd, "new");
    }
    // When rotated, the ".old" file holds the whole previous log (replacing "older") and the new
    // log holds only the 3 appended bytes. When not rotated, the append lands after the existing
    // bytes, for example 1048576 + 3.
    if (c.rotated) {
      EXPECT_EQ(fs::file_size(dir.path() / "ostinar.log.old"), c.size);
      EXPECT_EQ(testing::read_file(dir.path() / "ostinar.log"), "new");
    } else {
      EXPECT_EQ(fs::file_size(dir.path() / "ostinar.log"), c.size + 3) << c.size;
      EXPECT_EQ(testing::read_file(dir.path() / "ostinar.log.old"), "older");
    }
  }
}

// A second log name rotates to its own name plus ".old". The fresh log is empty because nothing
// was written to it.
TEST(RotatingLog, PulseLogRotatesToItsOwnOldFile) {
  testing::TempDir dir;
  testing::write_file(dir.path() / "pulse.log", std::string(1048577, 'p'));
  UniqueFd fd = open_rotating_log(dir.path(), "pulse.log");
  ASSERT_TRUE(fd);
  EXPECT_TRUE(fs::exists(dir.path() / "pulse.log.old"));
  EXPECT_EQ(fs::file_size(dir.path() / "pulse.log"), 0u);
}

TEST(RotatingLog, CreatedReadableByAllWritableByUs) {
  testing::TempDir dir;
  // Clearing the umask makes the mode checked below exactly the one the function asks for, not
  // what the runner's umask leaves.
  mode_t old = ::umask(0);
  UniqueFd fd = open_rotating_log(dir.path(), "ostinar.log");
  ::umask(old);
  ASSERT_TRUE(fd);
  struct stat st{};
  ASSERT_EQ(::stat((dir.path() / "ostinar.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Opening inside a folder that does not exist yields a descriptor that converts to false.
TEST(RotatingLog, UnopenableGivesNoDescriptor) {
  testing::TempDir dir;
  EXPECT_FALSE(open_rotating_log(dir.path() / "missing", "ostinar.log"));
}

}  // namespace
}  // namespace quavermix::daemon
