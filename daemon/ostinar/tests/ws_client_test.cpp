// The WebSocket client against a real WebSocket peer: the fake engine, in-process.
#include <poll.h>
#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "daemon/base/waker.hpp"
#include "daemon/base/log.hpp"
#include "daemon/base/runtime.hpp"
#include "daemon/ostinar/command_frame.hpp"
#include "daemon/ostinar/engine_handle.hpp"
#include "testing/fake-engine/fake_engine.hpp"

namespace quavermix::daemon {
namespace {

using namespace std::chrono_literals;
using quavermix::testing::FakeEngine;
// Run number given to the client; expect_event checks that every event carries it back.
constexpr std::uint64_t kRun = 7;

// Expected texts of the two opening frames and of "pause", with keys in sorted order.
const std::string kAuth = R"({"command":"get_auth_state","type":"command"})";
const std::string kState = R"({"command":"get_state","type":"command"})";
const std::string kPause = R"({"command":"pause","type":"command"})";

// Binds an acceptor to a free loopback port and returns that port; the acceptor is destroyed on
// return, so nothing listens there and every connection attempt fails.
std::uint16_t closed_port() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::address_v4::loopback(), 0});
  return a.local_endpoint().port();
}

// A WebSocket peer that lets Beast do the handshake and then reads the client's frames off the
// wire: how a message was cut into frames shows only there.
class WirePeer {
 public:
  // One frame as it crossed the wire: the FIN bit, the 4-bit opcode (1 is text) and the payload.
  struct Frame {
    bool fin = false;
    int opcode = 0;
    std::string payload;  // unmasked
  };

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

  // Accepts one client and reads `n` frames, or fewer when the client stalls for `timeout`.
  std::vector<Frame> frames(std::size_t n, std::chrono::milliseconds timeout = 5s) {
    std::vector<Frame> out;
    pollfd listening{acceptor_.native_handle(), POLLIN, 0};
    // Waits up to `timeout` for a client before the blocking accept; returns no frames if none
    // connects.
    if (::poll(&listening, 1, static_cast<int>(timeout.count())) != 1) return out;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws(io_);
    acceptor_.accept(ws.next_layer());
    ws.accept();
    // After the Beast handshake, raw recv on the socket sees each frame exactly as the client cut
    // it.
    const int fd = ws.next_layer().native_handle();
    // Appends exactly `count` bytes to `into`, waiting at most `timeout` for each read; returns
    // false on a timeout, an error or end of stream.
    auto take = [&](std::size_t count, std::string& into) {
      while (count > 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return false;
        char buf[8192];
        const ssize_t got = ::recv(fd, buf, std::min(count, sizeof buf), 0);
        if (got <= 0) return false;
        into.append(buf, static_cast<std::size_t>(got));
        count -= static_cast<std::size_t>(got);
      }
      return true;
    };
    while (out.size() < n) {
      std::string head;
      if (!take(2, head)) break;
      Frame f;
      // Byte 0 holds FIN in its high bit and the opcode in its low nibble.
      f.fin = (head[0] & 0x80) != 0;
      f.opcode = head[0] & 0x0F;
      // Byte 1 holds a 7-bit length: 126 means a 2-byte big-endian length follows, 127 means an
      // 8-byte one. A 5000-byte payload is sent as 126 followed by 0x13 0x88.
      std::uint64_t len = head[1] & 0x7F;
      const std::size_t extra = len == 126 ? 2 : len == 127 ? 8 : 0;
      std::string ext;
      if (extra && !take(extra, ext)) break;
      if (extra) {
        len = 0;
        for (char ch : ext) len = len << 8 | static_cast<unsigned char>(ch);
      }
      std::string mask;
      // Frames from a client carry a mask bit and a 4-byte key, which is XORed over the payload in
      // rotation to recover the text.
      if ((head[1] & 0x80) && !take(4, mask)) break;
      if (!take(static_cast<std::size_t>(len), f.payload)) break;
      for (std::size_t i = 0; i < f.payload.size() && !mask.empty(); ++i) f.payload[i] ^= mask[i % 4];
      out.push_back(std::move(f));
    }
    return out;
  }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_{io_, {boost::asio::ip::address_v4::loopback(), 0}};
};

// Events go through a channel whose sends ring `waker_`, so next_event can sleep until one
// arrives. A sink on the ostinar logger copies log lines into `log_`, and the destructor removes
// it so the logger never writes into a destroyed stream.
class WsClientTest : public ::testing::Test {
 protected:
  WsClientTest() {
    auto ch = make_channel<EngineEvent>(ring_on_send(waker_));
    events_tx_ = std::move(ch.first);
    events_ = std::move(ch.second);
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_);
    log::ostinar().sinks().push_back(sink_);
  }
  ~WsClientTest() override {
    auto& sinks = log::ostinar().sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }

  EngineHandle start(std::uint16_t port) {
    EngineConfig cfg;
    cfg.ws_port = port;
    cfg.spawn = false;
    // `kRun` is passed as the run, and each event from this client is expected to carry it back.
    return start_engine_client(runtime_, cfg, events_tx_, kRun);
  }

  // The next event, or none within `timeout`.
  std::optional<EngineEvent> next_event(std::chrono::milliseconds timeout = 5s) {
    // Queued events are returned before any waiting, and the loop checks again after every wake
    // until the deadline passes.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (auto ev = events_.try_recv()) return ev;
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      waker_->wait_until(deadline);
    }
  }
  template <class T>
  void expect_event() {
    auto ev = next_event();
    ASSERT_TRUE(ev) << "no event";
    // The variant index is printed so a failure shows which event came instead.
    EXPECT_TRUE(std::holds_alternative<T>(ev->value)) << "event index " << ev->value.index();
    EXPECT_EQ(ev->run, kRun);
  }
  std::string logged() const { return log_.str(); }

  std::shared_ptr<Waker> waker_ = std::make_shared<Waker>();
  EngineEventSender events_tx_;
  Receiver<EngineEvent> events_;
  std::ostringstream log_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
  FakeEngine engine_{FakeEngine::Options{}};
  // Declared last, so it is destroyed before the engine, the channel and the log sink that the
  // client task uses.
  Runtime runtime_;
};

TEST_F(WsClientTest, OpensWithAuthAndStateThenWritesQueuedCommands) {
  EngineHandle h = start(engine_.port());
  expect_event<EngineEvent::Connected>();
  send_engine_command(h, "seek", boost::json::object{{"position_ms", 0}});
  send_engine_command(h, "play", boost::json::object{{"uri", "spotify:track:x"}});
  // Four frames: the opening pair, then the two commands in the order they were sent.
  ASSERT_TRUE(engine_.wait_received(4, 5s));
  EXPECT_EQ(engine_.received(),
            (std::vector<std::string>{kAuth, kState, R"({"command":"seek","position_ms":0,"type":"command"})",
                                      R"({"command":"play","type":"command","uri":"spotify:track:x"})"}));
  EXPECT_NE(logged().find("ostinar websocket connected"), std::string::npos);
}

TEST_F(WsClientTest, EveryCommandIsOneTextFrameWhateverItsLength) {
  WirePeer peer;
  EngineHandle h = start(peer.port());
  // 14 is the prefix length, so the uri is exactly 5000 characters and the frame needs the 2-byte
  // extended length.
  const std::string uri = "spotify:track:" + std::string(5000 - 14, 'x');
  send_engine_command(h, "play", boost::json::object{{"uri", uri}});
  const auto frames = peer.frames(3);
  ASSERT_EQ(frames.size(), 3u);
  for (const auto& f : frames) {
    // FIN set on every frame with opcode 1 means no command was split into continuation frames.
    EXPECT_TRUE(f.fin);
    EXPECT_EQ(f.opcode, 1) << "a text frame";
  }
  EXPECT_EQ(frames[0].payload, kAuth);
  EXPECT_EQ(frames[1].payload, kState);
  EXPECT_EQ(frames[2].payload, R"({"command":"play","type":"command","uri":")" + uri + "\"}");
}

TEST_F(WsClientTest, TextFramesBecomeEventsAndBadOnesAreOnlyLogged) {
  EngineHandle h = start(engine_.port());
  expect_event<EngineEvent::Connected>();
  // Of these five lines, only "[1,2]" and {"type":"x"} are expected to become events. The
  // unparsable text is only logged, and the other two lines yield no event.
  for (const char* line : {"send not json {", "binary [0]", "ping", "[1,2]", R"({"type":"x"})"}) {
    ASSERT_TRUE(engine_.run_line(line));
  }
  auto first = next_event();
  ASSERT_TRUE(first);
  ASSERT_TRUE(std::holds_alternative<EngineEvent::Event>(first->value));
  EXPECT_EQ(boost::json::serialize(std::get<EngineEvent::Event>(first->value).value), "[1,2]");
  auto second = next_event();
  ASSERT_TRUE(second);
  ASSERT_TRUE(std::holds_alternative<EngineEvent::Event>(second->value));
  EXPECT_EQ(boost::json::serialize(std::get<EngineEvent::Event>(second->value).value), R"({"type":"x"})");
  EXPECT_EQ(second->run, kRun);
  // A short wait confirms that no third event follows.
  EXPECT_FALSE(next_event(200ms));
  EXPECT_NE(logged().find("ostinar: bad json ("), std::string::npos);
  EXPECT_NE(logged().find("): not json {"), std::string::npos);
  // Bad input leaves the connection open.
  EXPECT_TRUE(engine_.connected());
}

TEST_F(WsClientTest, ReconnectsAfterTheEngineDropsTheConnection) {
  // "close keep": the engine sends a close frame and then leaves TCP open; the client must not
  // wait for the engine to drop it.
  for (const char* how : {"drop", "close", "close keep"}) {
    SCOPED_TRACE(how);
    // Cleared so the "closed" search sees only this iteration's log.
    log_.str("");
    // A fresh engine per iteration, so the frame and connection counts start from zero.
    FakeEngine engine{FakeEngine::Options{}};
    EngineHandle h = start(engine.port());
    expect_event<EngineEvent::Connected>();
    ASSERT_TRUE(engine.wait_received(2, 5s));
    ASSERT_TRUE(engine.run_line(how));
    const auto closed_at = std::chrono::steady_clock::now();
    auto ended = next_event(3s);
    ASSERT_TRUE(ended) << "no event after the engine ended the connection";
    EXPECT_TRUE(std::holds_alternative<EngineEvent::Disconnected>(ended->value)) << ended->value.index();
    EXPECT_LT(std::chrono::steady_clock::now() - closed_at, 500ms);
    EXPECT_NE(logged().find("ostinar websocket closed"), std::string::npos);
    // Queued during the pause after a close: survives and follows the opening frames.
    send_engine_command(h, "pause");
    expect_event<EngineEvent::Connected>();
    const auto reconnect = std::chrono::steady_clock::now() - closed_at;
    EXPECT_GE(reconnect, 900ms);
    EXPECT_LT(reconnect, 2s);
    ASSERT_TRUE(engine.wait_received(5, 5s));
    // The "pause" queued before the reconnect is written only after the second opening pair.
    EXPECT_EQ(engine.received(), (std::vector<std::string>{kAuth, kState, kAuth, kState, kPause}));
    // Confirms that the engine side of the first connection has ended.
    EXPECT_TRUE(engine.wait_idle(1s)) << "the first connection is still open";
    EXPECT_EQ(engine.connections(), 2);
  }
}

// While the engine refuses connections, a retry fails and the queued "pause" is dropped with it.
// Only "skip_next", sent after the reconnect, reaches the engine.
TEST_F(WsClientTest, AFailedAttemptDropsQueuedCommands) {
  EngineHandle h = start(engine_.port());
  expect_event<EngineEvent::Connected>();
  ASSERT_TRUE(engine_.wait_received(2, 5s));
  ASSERT_TRUE(engine_.run_line("refuse"));
  ASSERT_TRUE(engine_.run_line("drop"));
  expect_event<EngineEvent::Disconnected>();
  send_engine_command(h, "pause");
  // Long enough for the retry, which starts one second after the drop, to fail.
  std::this_thread::sleep_for(1500ms);  // the attempt after the pause fails
  ASSERT_TRUE(engine_.run_line("listen"));
  expect_event<EngineEvent::Connected>();
  send_engine_command(h, "skip_next");
  ASSERT_TRUE(engine_.wait_received(5, 5s)) << ::testing::PrintToString(engine_.received());
  EXPECT_EQ(engine_.received(),
            (std::vector<std::string>{kAuth, kState, kAuth, kState, R"({"command":"skip_next","type":"command"})"}));
  // A failed attempt sends no event, neither Connected nor Disconnected.
  EXPECT_FALSE(next_event(100ms)) << "a failed attempt sends no event";
}

TEST_F(WsClientTest, StopWritesWhatIsQueuedThenEndsQuietly) {
  EngineHandle h = start(engine_.port());
  expect_event<EngineEvent::Connected>();
  ASSERT_TRUE(engine_.wait_received(2, 5s));
  send_engine_command(h, "pause");
  auto start = std::chrono::steady_clock::now();
  // Blocks for at least the 2 s the stop path allows the close, and the "pause" already queued is
  // written before the close.
  h.stop();
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(engine_.received(), (std::vector<std::string>{kAuth, kState, kPause}));
  EXPECT_TRUE(engine_.wait_disconnected(1s));
  // A stop ends the task without a Disconnected event or the "closed" warning.
  EXPECT_FALSE(next_event(100ms)) << "no Disconnected after a stop";
  EXPECT_EQ(logged().find("ostinar websocket closed"), std::string::npos);
  // Send fails once the client task has ended.
  EXPECT_FALSE(h.commands().send(boost::json::object{})) << "the client task is gone";
}

// With nothing listening, the client stays in its connect-and-retry loop, and both a stop and
// dropping the handle must end that loop.
TEST_F(WsClientTest, StopOrADroppedHandleEndsTheTaskWhileTheEngineIsAbsent) {
  std::uint16_t port = closed_port();
  EngineHandle stopped = start(port);
  std::this_thread::sleep_for(100ms);
  stopped.stop();
  EXPECT_FALSE(stopped.commands().send(boost::json::object{}));

  std::optional<EngineHandle> dropped = start(port);
  CommandSender kept = dropped->commands();
  std::this_thread::sleep_for(100ms);
  // Dropping the handle also drops the stop cell's sender, which ends the task just as stop()
  // does; `kept` only shows that the receiving side is gone.
  dropped.reset();  // the stop cell's sender goes with it
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(kept.send(boost::json::object{}));
  EXPECT_FALSE(next_event(100ms));
}

}  // namespace
}  // namespace quavermix::daemon
