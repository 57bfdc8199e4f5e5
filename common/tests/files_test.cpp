// Safe whole-file replacement.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/files.hpp"

namespace quavermix {
namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder per process id keeps parallel test runs apart; removing it first clears anything
    // left under the same name.
    dir_ = fs::temp_directory_path() / ("files-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string get(const fs::path& p) { return read_file(p).value(); }
  fs::path dir_;
};

TEST_F(ReplaceFileTest, KeepsModeAndRemovesTemporary) {
  fs::path f = dir_ / "f", tmp = dir_ / "f.tmp";
  std::ofstream(f) << "old";
  ::chmod(f.c_str(), 0604);
  ASSERT_TRUE(replace_file(f, tmp, "new"));
  EXPECT_EQ(get(f), "new");
  EXPECT_FALSE(fs::exists(tmp));
  struct stat st {};
  ::stat(f.c_str(), &st);
  // Masking with 07777 drops the file-type bits, leaving the permission, setuid, setgid and sticky
  // bits.
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST_F(ReplaceFileTest, OnlyIfAbsent) {
  fs::path f = dir_ / "b", tmp = dir_ / "b.tmp";
  ASSERT_TRUE(replace_file(f, tmp, "first", Replace::OnlyIfAbsent));
  // With OnlyIfAbsent an existing file still counts as success but keeps its contents.
  ASSERT_TRUE(replace_file(f, tmp, "second", Replace::OnlyIfAbsent));
  EXPECT_EQ(get(f), "first");
  fs::path dangling = dir_ / "d";
  // A dangling symlink counts as present: the link stays a link and no temporary is left behind.
  fs::create_symlink(dir_ / "nowhere", dangling);
  ASSERT_TRUE(replace_file(dangling, tmp, "x", Replace::OnlyIfAbsent));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_FALSE(fs::exists(tmp));
}

TEST_F(ReplaceFileTest, Errors) {
  auto r = replace_file(dir_ / "no" / "f", dir_ / "no" / "f.tmp", "x");
  ASSERT_FALSE(r);
  // Errors carry the system's text for the failing call, here ENOENT from the missing parent
  // folder.
  EXPECT_EQ(r.error(), "No such file or directory");
  EXPECT_EQ(read_file(dir_ / "missing").error(), "No such file or directory");
}

// The test process keeps SIGPIPE's default action: a send that raised it would end the test.
TEST(SendAll, WholeBufferReachesThePeerAndAGonePeerIsAnError) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  const std::string line = "{\"cmd\":\"play_pause\"}\n";
  ASSERT_TRUE(send_all(fds[0], line));
  std::string got(line.size(), '\0');
  ASSERT_EQ(::read(fds[1], got.data(), got.size()), static_cast<ssize_t>(line.size()));
  EXPECT_EQ(got, line);

  ::close(fds[1]);
  // Writing after the reader is closed fails with EPIPE, which comes back as the error text.
  const Status gone = send_all(fds[0], line);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), errno_text(EPIPE));
  ::close(fds[0]);
}

TEST(SiblingPath, NameDotSuffix) {
  EXPECT_EQ(sibling_path("/usr/trimui/osd/osdlayout.json", "quavermix.tmp"),
            fs::path("/usr/trimui/osd/osdlayout.json.quavermix.tmp"));
  EXPECT_EQ(sibling_path("layout", "x"), fs::path("layout.x"));
  // A path ending in a slash has an empty filename, so "/a/" with "x" gives the hidden name
  // "/a/.x".
  EXPECT_EQ(sibling_path("/a/", "x"), fs::path("/a/.x"));
}

}  // namespace
}  // namespace quavermix
