// The real quavermixd (--no-spawn) in a private mount namespace, driven through its socket.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/support/process.hpp"
#include "testing/support/unix_client.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using testing::Process;
using testing::TempDir;
using testing::UnixClient;

const fs::path kSocket = "/tmp/quavermix.sock";

class DaemonCore : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::in_sandbox()) GTEST_SKIP() << "needs testing/sandbox";
  }
  std::unique_ptr<Process> start(std::vector<std::string> args) {
    args.insert(args.begin(), (testing::build_dir() / "daemon" / "quavermixd").string());
    // An engine port nobody listens on: the client just keeps retrying.
    args.insert(args.end(), {"--no-spawn", "--ws-port", "1"});
    // The working directory is the temporary folder, so relative paths such as "cache" or "c" end
    // up inside it, which the tests below check.
    return std::make_unique<Process>(args, dir_.path(), std::vector<std::string>{"QUAVERMIX_LOG_STYLE=never"});
  }
  TempDir dir_;
};

// Builds the exact first state line. device_name and the two JSON arguments are inserted as given,
// so callers must pass text that is already escaped.
std::string state_line(const std::string& device_name, const std::string& output,
                       const std::string& outputs_json, const std::string& output_device_json,
                       std::uint8_t volume = 60, const std::string& quality = "high") {
  return R"({"type":"state","phase":"connecting","device_name":")" + device_name +
         R"(","user_name":null,"track":null,"playing":false,"position_ms":0,"position_stamp_ms":0,"volume":)" +
         std::to_string(volume) + R"(,"shuffle":false,"repeat":"off","output":")" + output +
         R"(","available_outputs":)" + outputs_json +
         R"(,"paused_for_game":false,"sleep_timer_secs_left":null,"sleep_timer_minutes":null,"output_device":)" +
         output_device_json + R"(,"quality":")" + quality + R"(","queue":[],"message":null})";
}

TEST_F(DaemonCore, FirstStateLineWithDefaults) {
  auto d = start({});
  UnixClient c(kSocket);
  ASSERT_TRUE(c.connected());
  EXPECT_EQ(c.read_line(), state_line("TrimUI Smart Pro S", "Loa", "[]", "null"));
  // The socket's mode must be exactly owner read and write, with no bits for group or others.
  EXPECT_EQ(fs::status(kSocket).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::is_directory(dir_.path() / "cache" / "covers"));
  EXPECT_TRUE(fs::is_directory(dir_.path() / "cache" / "ostinar-data"));
}

TEST_F(DaemonCore, FirstStateLineWithGivenOptions) {
  // Creates a playback node file so that the --device path below names a node that exists.
  fs::create_directories("/dev/snd");
  testing::write_file("/dev/snd/pcmC1D0p", "");
  testing::write_file(dir_.path() / "c" / "volume.txt", "  85\n");
  testing::write_file(dir_.path() / "data" / "settings" / "Users" / "me-user" / "prefs",
                      "audio.play_bitrate_non_metered_enumeration=4\n");
  // The options include a quoted name, a relative cache folder whose volume.txt holds "  85\n",
  // both a prefs file and --bitrate, and an unknown argument.
  auto d = start({"--name", "Máy \"1\"", "--cache-dir", "c", "--ostinar-data-dir", "data", "--device",
                  "/dev/snd/pcmC1D0p", "--bitrate", "320", "--bogus"});
  UnixClient c(kSocket);
  ASSERT_TRUE(c.connected());
  // The quotes in the name come back JSON-escaped. The device path fills both output and
  // output_device, the padded volume text is read as 85, and quality is very_high.
  EXPECT_EQ(c.read_line(), state_line(R"(Máy \"1\")", "/dev/snd/pcmC1D0p", "[]", R"("/dev/snd/pcmC1D0p")", 85,
                                      "very_high"));
  // An unknown argument is only reported; the daemon still starts and sends its state line above.
  EXPECT_TRUE(d->wait_for_stderr("unknown argument --bogus"));
  EXPECT_NE(d->stderr_text().find("quavermixd 0.1.0 starting, cache c"), std::string::npos);
  EXPECT_NE(d->stderr_text().find("Web API: no cache/webapi.json, browsing disabled (playback unaffected)"),
            std::string::npos);
}

TEST_F(DaemonCore, InvalidDeviceTextFallsBack) {
  // A device text that is no playback node path is not taken as the output: the speaker is.
  auto d = start({"--device", "/dev/snd/pcmC1D0p; rm -rf /"});
  UnixClient c(kSocket);
  auto line = c.read_line();
  ASSERT_TRUE(line);
  EXPECT_NE(line->find(R"("output":"Loa")"), std::string::npos) << *line;
}

TEST_F(DaemonCore, CommandsChangeTheState) {
  testing::write_file(dir_.path() / "cache" / "ostinar-data" / "settings" / "Users" / "x-user" / "prefs",
                      "a=1\r\naudio.play_bitrate_enumeration=3\r\n\r\nb=2");
  auto d = start({});
  UnixClient c(kSocket), other(kSocket);
  ASSERT_TRUE(c.read_line());
  ASSERT_TRUE(other.read_line());

  // The minutes are the largest 32-bit unsigned value. The expected seconds left equal that same
  // number, not sixty times it.
  c.write("{\"cmd\":\"set_sleep_timer\",\"minutes\":4294967295}\n");
  auto line = c.read_until("sleep_timer_minutes\":4294967295");
  ASSERT_TRUE(line);
  EXPECT_NE(line->find("\"sleep_timer_secs_left\":4294967295"), std::string::npos) << *line;
  // A second client also sees the change, so the state goes to every connection.
  EXPECT_TRUE(other.read_until("sleep_timer_minutes\":4294967295"));

  c.write("{\"cmd\":\"set_sleep_timer\"}\n");
  EXPECT_TRUE(c.read_until("\"sleep_timer_secs_left\":null,\"sleep_timer_minutes\":null"));

  // Quality is given eight seconds here, where the other steps use the default reads.
  c.write("{\"cmd\":\"set_quality\",\"quality\":\"normal\"}\n");
  EXPECT_TRUE(c.read_until("\"quality\":\"normal\"", std::chrono::seconds(8)));
  // The prefs file is rewritten with LF line ends. The old bitrate line is removed, the blank line
  // and the unterminated last line are kept, and both bitrate keys are appended.
  EXPECT_EQ(testing::read_file(dir_.path() / "cache" / "ostinar-data" / "settings" / "Users" / "x-user" / "prefs"),
            "a=1\n\nb=2\naudio.play_bitrate_enumeration=2\naudio.play_bitrate_non_metered_enumeration=2\n");

  c.write("{\"cmd\":\"set_output_device\",\"device\":\"/dev/snd/pcmC0D0p\"}\n");
  EXPECT_TRUE(c.read_until("\"output_device\":\"/dev/snd/pcmC0D0p\""));
}

TEST_F(DaemonCore, BrowseIsAnsweredBeforeLaterCommands) {
  auto d = start({});
  UnixClient c(kSocket);
  ASSERT_TRUE(c.read_line());
  std::string burst = "{\"cmd\":\"browse\",\"id\":7,\"kind\":{\"kind\":\"saved_tracks\",\"offset\":0,\"limit\":50}}\n";
  burst += "{\"cmd\":\"set_sleep_timer\",\"minutes\":5}\n";
  // This is the same browse command in array form. Only the start of its answer, an error result,
  // is checked.
  burst += "[\"browse\",8,[\"cover\",\"http://127.0.0.1/x.jpg\"]]\n";
  c.write(burst);
  // The browse sent first is answered before the timer change sent after it, with this exact error
  // text.
  EXPECT_EQ(c.read_line(),
            R"x({"type":"browse","id":7,"result":{"kind":"error","message":"Chưa cấu hình Web API (thiếu cache/webapi.json)"}})x");
  // The timer's state line and the second answer may come in either order.
  bool saw_cover = false, saw_timer = false;
  for (int i = 0; i < 2; ++i) {
    auto l = c.read_line();
    ASSERT_TRUE(l);
    saw_cover |= l->rfind(R"({"type":"browse","id":8,"result":{"kind":"error")", 0) == 0;
    saw_timer |= l->find("\"sleep_timer_minutes\":5") != std::string::npos;
  }
  EXPECT_TRUE(saw_cover);
  EXPECT_TRUE(saw_timer);
}

TEST_F(DaemonCore, FinalLineWithoutNewlineIsAnsweredAtEndOfStream) {
  auto d = start({});
  UnixClient c(kSocket);
  ASSERT_TRUE(c.read_line());
  c.write("{\"cmd\":\"browse\",\"id\":9,\"kind\":{\"kind\":\"home\",\"refresh\":true}}");
  // The command has no newline. Closing the write side must make the daemon treat it as a complete
  // last line, answer it and then close.
  c.shutdown_write();
  auto reply = c.read_line();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->rfind(R"({"type":"browse","id":9,)", 0), 0u) << *reply;
  EXPECT_TRUE(c.wait_closed());
}

TEST_F(DaemonCore, InvalidUtf8EndsOnlyThatConnection) {
  auto d = start({});
  UnixClient bad(kSocket), good(kSocket);
  ASSERT_TRUE(bad.read_line());
  ASSERT_TRUE(good.read_line());
  // The first line has text after its JSON, and the second holds an invalid UTF-8 byte. The
  // connection must be closed.
  bad.write("{\"cmd\":\"next\"}x\n{\"cmd\":\"play_uri\",\"uri\":\"\xff\"}\n");
  EXPECT_TRUE(bad.wait_closed());
  // Text that is not JSON does not close this connection, and the command after it still takes
  // effect.
  good.write("not json\n{\"cmd\":\"set_sleep_timer\",\"minutes\":2}\n");
  EXPECT_TRUE(good.read_until("\"sleep_timer_minutes\":2"));
}

TEST_F(DaemonCore, SignalsEndWithStatusZeroAndRemoveTheSocket) {
  // A new daemon is started for each signal; the socket must be gone after each one.
  for (int sig : {SIGINT, SIGTERM}) {
    auto d = start({});
    UnixClient c(kSocket);
    ASSERT_TRUE(c.read_line());
    d->signal(sig);
    EXPECT_EQ(d->wait(std::chrono::seconds(30)), 0) << sig << d->stderr_text();
    EXPECT_FALSE(fs::exists(kSocket)) << sig;
    EXPECT_NE(d->stderr_text().find("shutting down"), std::string::npos);
  }
}

TEST_F(DaemonCore, StaleSocketFileDoesNotPreventStartUp) {
  // A plain file left at the socket path is replaced rather than stopping start-up.
  testing::write_file(kSocket, "stale");
  auto d = start({});
  UnixClient c(kSocket);
  EXPECT_TRUE(c.read_line());
}

TEST_F(DaemonCore, SocketThatCannotBeOpenedGivesStatusOne) {
  // A non-empty folder where the socket should be: it cannot be removed or bound.
  testing::write_file(kSocket / "keep", "x");
  auto d = start({});
  // With the endpoint impossible to open, the daemon exits with status 1 within ten seconds
  // instead of running.
  EXPECT_EQ(d->wait(std::chrono::seconds(10)), 1);
  EXPECT_NE(d->stderr_text().find(" error quavermixd: cannot open IPC endpoint: "), std::string::npos)
      << d->stderr_text();
}

}  // namespace
}  // namespace quavermix::daemon
