// The fake-engine program started the way a supervisor starts the engine: the engine's own
// arguments, the script, record and argument files named by the environment.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <string>
#include <thread>

#include "testing/support/process.hpp"

namespace quavermix::testing {
namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Binding port 0 makes the OS pick a free loopback port; the acceptor closes on return, so the
// port is only likely to stay free until the program binds it.
std::uint16_t free_port() {
  asio::io_context io;
  tcp::acceptor a(io, {asio::ip::address_v4::loopback(), 0});
  return a.local_endpoint().port();
}

// Passes the full engine argument list, so the program must skip flags it does not know and take
// host and port from -w. The script answers get_state, waits for bye, then exits with status 3.
TEST(FakeEngineProgram, RunsAsTheEngineWithItsCommandLine) {
  TempDir dir;
  const auto script = dir.path() / "script", record = dir.path() / "record", args = dir.path() / "args";
  write_file(script,
             "# answers\non get_state {\"type\":\"playback_state\",\"status\":\"paused\"}\nexpect bye\nexit 3\n");
  const std::uint16_t port = free_port();
  const std::string listen = "127.0.0.1:" + std::to_string(port);
  Process engine({(build_dir() / "testing" / "fake-engine" / "fake-engine").string(), "-n", "Console", "-D", "data",
                  "-C", "cache", "-z", "400", "-i", "60", "-w", listen},
                 dir.path(),
                 {"QUAVERMIX_FAKE_ENGINE_SCRIPT=" + script.string(), "QUAVERMIX_FAKE_ENGINE_RECORD=" + record.string(),
                  "QUAVERMIX_FAKE_ENGINE_ARGS=" + args.string(), "PULSE_SERVER=unix:/tmp/x.sock"});

  asio::io_context io;
  websocket::stream<tcp::socket> ws(io);
  boost::system::error_code ec;
  // The child binds on its own schedule, so connect is retried for up to about 5 s (100 tries, 50
  // ms apart). The socket is closed after each failed try before the next attempt.
  for (int i = 0; i < 100; ++i) {
    ws.next_layer().connect({asio::ip::address_v4::loopback(), port}, ec);
    if (!ec) break;
    ws.next_layer().close();
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(ec) << ec.message();
  ws.handshake(listen, "/");
  // This frame matches the script's "on get_state" rule, which supplies the reply read next.
  ws.write(asio::buffer(std::string(R"({"command":"get_state","type":"command"})")));
  boost::beast::flat_buffer buf;
  ws.read(buf);
  EXPECT_EQ(boost::beast::buffers_to_string(buf.data()), R"({"type":"playback_state","status":"paused"})");
  ws.write(asio::buffer(std::string(R"({"command":"bye","type":"command"})")));

  // The exit step ends the process through on_exit, so the status is the script's number.
  EXPECT_EQ(engine.wait(10s), 3);
  // The record file holds each received text frame on its own line, in order.
  EXPECT_EQ(read_file(record),
            "{\"command\":\"get_state\",\"type\":\"command\"}\n{\"command\":\"bye\",\"type\":\"command\"}\n");
  std::string a = read_file(args);
  // The args file lists each argv entry as "arg X" and the chosen environment variables as "env
  // NAME=value".
  EXPECT_NE(a.find("arg -w\narg " + listen + "\n"), std::string::npos) << a;
  EXPECT_NE(a.find("env PULSE_SERVER=unix:/tmp/x.sock\n"), std::string::npos) << a;
  // The bye frame must appear in stdout as received on connection 1.
  EXPECT_NE(engine.stdout_text().find("recv 1 {\"command\":\"bye\""), std::string::npos);
}

}  // namespace
}  // namespace quavermix::testing
