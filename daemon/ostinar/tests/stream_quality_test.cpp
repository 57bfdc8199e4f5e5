/*
 * Tests reading and rewriting the stream quality in the prefs file, found under
 * data/settings/Users/<user>/prefs. With no user folder, reading gives High and rewriting fails
 * with a status text. A rewrite drops the old bitrate lines, turns CRLF into LF, and appends both
 * enumeration keys. A rewrite that fails leaves the file as it was.
 */
#include "daemon/ostinar/stream_quality.hpp"

#include <gtest/gtest.h>

#include "testing/support/process.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

class StreamQuality : public ::testing::Test {
 protected:
  testing::TempDir dir_;
};

TEST_F(StreamQuality, ReadAndRewrite) {
  fs::path data = dir_.path() / "data";
  EXPECT_EQ(read_stream_quality(data), ipc::Quality::High);
  EXPECT_EQ(rewrite_stream_quality(data, ipc::Quality::Normal).error(), "chưa đăng nhập Spotify");

  fs::path prefs = data / "settings" / "Users" / "abc-user" / "prefs";
  fs::create_directories(prefs.parent_path());
  ASSERT_EQ(find_engine_prefs(data), prefs);
  ASSERT_TRUE(rewrite_stream_quality(data, ipc::Quality::VeryHigh).ok());
  // VeryHigh is written as 4 for both keys; further down, Normal is written as 2.
  EXPECT_EQ(read_file(prefs), "audio.play_bitrate_enumeration=4\naudio.play_bitrate_non_metered_enumeration=4\n");
  EXPECT_EQ(read_stream_quality(data), ipc::Quality::VeryHigh);

  // The input uses CRLF line ends and its last line has no newline; the output ends each line with
  // a single "\n".
  write_file(prefs, "x=1\r\n\r\naudio.play_bitrate_enumeration=3\r\ny=2");
  ASSERT_TRUE(rewrite_stream_quality(data, ipc::Quality::Normal).ok());
  EXPECT_EQ(read_file(prefs),
            "x=1\n\ny=2\n"
            "audio.play_bitrate_enumeration=2\naudio.play_bitrate_non_metered_enumeration=2\n");
  EXPECT_EQ(read_stream_quality(data), ipc::Quality::Normal);
  // This line, with spaces around "=" and the value 7, is not read as a quality, so reading falls
  // back to High.
  write_file(prefs, "audio.play_bitrate_non_metered_enumeration = 7\n");
  EXPECT_EQ(read_stream_quality(data), ipc::Quality::High);
}

TEST_F(StreamQuality, FailedRewriteKeepsThePreferences) {
  fs::path data = dir_.path() / "data";
  fs::path prefs = data / "settings" / "Users" / "abc-user" / "prefs";
  write_file(prefs, "keep=1\n");
  // The temporary cannot be made: a folder stands in its place.
  fs::create_directories(prefs.string() + ".quavermix.tmp/x");
  EXPECT_FALSE(rewrite_stream_quality(data, ipc::Quality::Normal).ok());
  EXPECT_EQ(read_file(prefs), "keep=1\n");
}

}  // namespace
}  // namespace quavermix::daemon
