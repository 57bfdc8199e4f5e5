// The command-file poller on a real file: words in order, the file emptied, the 4096-byte
// limit, escaped log lines, unusable files warned about once per run and never followed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <thread>

#include "daemon/base/log.hpp"
#include "daemon/widget/command_poller.hpp"
#include "testing/support/log_capture.hpp"
#include "testing/support/process.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Words = std::vector<std::string>;

// Renamed into place, so the poller never sees a half-written file.
void put(const fs::path& path, const std::string& bytes) {
  const fs::path tmp = path.string() + ".part";
  quavermix::testing::write_file(tmp, bytes);
  fs::rename(tmp, path);
}

TEST(WidgetWordSplit, Table) {
  struct Case {
    std::string bytes;
    Words words;
  } cases[] = {
      {std::string("left\nright\n\0 key_a \n", 20), {"left", "right", "key_a"}},
      {"", {}},
      {"\n\n \t\r\n", {}},
      {"\u00A0enable\u3000\r\n", {"enable"}},  // Unicode white space at both ends
      {"key a", {"key a"}},                    // inner space stays
      {"up\xff\n", {"up\uFFFD"}},              // invalid UTF-8 replaced
      {"down", {"down"}},                      // no final newline
  };
  for (const Case& c : cases) EXPECT_EQ(split_widget_words(c.bytes), c.words) << c.bytes;
}

class WidgetPoller : public ::testing::Test {
 protected:
  void SetUp() override { path_ = dir_.path() / "widget_cmd"; }
  void TearDown() override { stop(); }
  void start(PollTiming timing = {10ms, 300ms}) {
    auto [tx, rx] = make_channel<std::string>();
    rx_ = std::move(rx);
    done_ = std::async(std::launch::async, [tx = std::move(tx), p = path_, timing]() mutable {
      poll_widget_commands(std::move(tx), p, timing);
    });
  }
  // Ends the thread the only way it ends: a word it cannot send.
  void stop() {
    if (!done_.valid()) return;
    rx_ = {};
    fs::remove_all(path_);
    put(path_, "bye\n");
    ASSERT_EQ(done_.wait_for(10s), std::future_status::ready);
    done_.get();
  }
  Words take(std::size_t n, std::chrono::milliseconds limit = 5s) {
    Words out;
    auto end = std::chrono::steady_clock::now() + limit;
    while (out.size() < n && std::chrono::steady_clock::now() < end) {
      std::optional<std::string> w;
      if (rx_.recv_for(w, 50ms) == RecvStatus::Value) out.push_back(*w);
    }
    return out;
  }
  // Waits until the file is empty again (read and truncated).
  bool emptied() {
    for (int i = 0; i < 500; ++i) {
      std::error_code ec;
      if (fs::is_regular_file(path_) && fs::file_size(path_, ec) == 0) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  quavermix::testing::TempDir dir_;
  fs::path path_;
  Receiver<std::string> rx_;
  std::future<void> done_;
};

TEST_F(WidgetPoller, WordsInOrderAndTheFileEmptied) {
  LogCapture log(log::widget());
  start();
  put(path_, std::string("left\nright\n\0 key_a \n", 20));
  EXPECT_EQ(take(3), (Words{"left", "right", "key_a"}));
  EXPECT_TRUE(emptied());
  // A word with a control character cannot forge a log line.
  put(path_, "a\x1b[31mb\rinfo x\n");
  EXPECT_EQ(take(1), (Words{"a\x1b[31mb\rinfo x"}));
  EXPECT_TRUE(log.has("info widget cmd: left")) << log.text();
  EXPECT_TRUE(log.has("info widget cmd: key_a")) << log.text();
  EXPECT_TRUE(log.has("info widget cmd: a\\u{1b}[31mb\\rinfo x")) << log.text();
}

TEST_F(WidgetPoller, OnlyTheFirst4096BytesAreRead) {
  std::string bytes = std::string(4093, ' ') + "up\n" + "down\n";
  bytes.resize(5000, ' ');
  put(path_, bytes);
  start();
  EXPECT_EQ(take(1), (Words{"up"}));
  EXPECT_TRUE(emptied());
  EXPECT_EQ(take(1, 300ms), Words{});  // "down" was lost with the truncation
}

TEST_F(WidgetPoller, UnusableFileWarnsOncePerRunAndIsNeverFollowed) {
  LogCapture log(log::widget());
  fs::create_directories(path_);
  start({10ms, 150ms});
  std::this_thread::sleep_for(800ms);  // several attempts, 150 ms + 10 ms apart
  const std::string warning = "warning widget: command file unusable, ignoring widget keys: " + path_.string() +
                              " is not a regular file\n";
  EXPECT_EQ(log.text(), warning);

  fs::remove(path_);
  put(path_, "enable\n");
  EXPECT_EQ(take(1), (Words{"enable"}));

  // A link to another file: that file is neither read nor truncated, and the run warns anew.
  const fs::path victim = dir_.path() / "victim";
  quavermix::testing::write_file(victim, "key_a\n");
  fs::remove(path_);
  fs::create_symlink(victim, path_);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(quavermix::testing::read_file(victim), "key_a\n");
  EXPECT_EQ(take(1, 100ms), Words{});
  EXPECT_EQ(log.text(), warning + "info widget cmd: enable\n" + warning);
}

TEST_F(WidgetPoller, EndsWhenTheReceiverIsGone) {
  start();
  put(path_, "enable\n");
  EXPECT_EQ(take(1), (Words{"enable"}));
  stop();  // asserts the thread ended
  EXPECT_FALSE(done_.valid());
}

}  // namespace
}  // namespace quavermix::daemon
