#include "daemon/ostinar/ws_client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <string>

#include "daemon/base/log.hpp"
#include "daemon/base/async_signal.hpp"
#include "daemon/ostinar/command_frame.hpp"

namespace quavermix::daemon {
namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Ws = websocket::stream<tcp::socket>;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
constexpr auto kRetryPause = std::chrono::seconds(1);
// Bounds the close handshake after a stop; the loop waits 2 s after setting the stop cell.
constexpr auto kCloseLimit = std::chrono::milliseconds(1000);

enum class Ended { Stopped, Closed };

struct Connection {
  std::shared_ptr<Ws> ws;
  bool opening = true;    // a stop closes the socket only while connecting
  bool reader_done = false;
  // The engine sent a close frame: the link is over at once, whether or not the engine ever
  // drops TCP (Beast would otherwise wait for that after answering the close).
  bool close_received = false;
};

void close_socket(Ws& ws) {
  boost::system::error_code ignored;
  ws.next_layer().close(ignored);
}

boost::json::parse_options frame_parse_options() {
  boost::json::parse_options opt;
  opt.max_depth = 128;
  return opt;
}

// Reads frames until the connection ends; every text frame that parses becomes an Event.
asio::awaitable<void> read_frames(std::shared_ptr<Ws> ws, EngineEventSender events, std::uint64_t run) {
  boost::beast::flat_buffer buf;
  const auto options = frame_parse_options();
  for (;;) {
    auto [ec, n] = co_await ws->async_read(buf, use_tuple);
    if (ec) co_return;
    if (ws->got_text()) {
      std::string text = boost::beast::buffers_to_string(buf.data());
      boost::system::error_code pec;
      boost::json::value v = boost::json::parse(text, pec, {}, options);
      if (pec) {
        log::ostinar().warn("ostinar: bad json ({}): {}", pec.message(), text);
      } else {
        events.send(EngineEvent{EngineEvent::Event{std::move(v)}, run});
      }
    }
    buf.consume(buf.size());
  }
}

asio::awaitable<bool> write_frame(Ws& ws, const boost::json::value& frame) {
  std::string text = boost::json::serialize(frame);
  auto [ec, n] = co_await ws.async_write(asio::buffer(text), use_tuple);
  co_return !ec;
}

asio::awaitable<bool> open_connection(Ws& ws, std::uint16_t port) {
  auto [ec] = co_await ws.next_layer().async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port),
                                                     use_tuple);
  if (ec) co_return false;
  boost::system::error_code ignored;
  ws.next_layer().set_option(tcp::no_delay(true), ignored);
  const std::string host = "127.0.0.1:" + std::to_string(port);
  auto [hec] = co_await ws.async_handshake(host, "/", use_tuple);
  co_return !hec;
}

// Frames already queued still go out (a "pause" before a quit), then the connection is closed.
asio::awaitable<void> flush_and_close(Connection& c, CommandReceiver& commands) {
  auto ex = co_await asio::this_coro::executor;
  while (auto frame = commands.try_recv()) {
    if (!co_await write_frame(*c.ws, *frame)) break;
  }
  asio::steady_timer limit(ex, kCloseLimit);
  limit.async_wait([ws = c.ws](boost::system::error_code ec) {
    if (!ec) close_socket(*ws);
  });
  co_await c.ws->async_close(websocket::close_code::normal, use_tuple);
  limit.cancel();
}

asio::awaitable<void> wait_reader(Connection& c, AsyncSignal& wake) {
  close_socket(*c.ws);
  while (!c.reader_done) co_await wake.wait();
}

// One open connection: reads in its own coroutine, writes here.
asio::awaitable<Ended> serve_connection(std::shared_ptr<Connection> conn, WsClientArgs& a,
                                        std::shared_ptr<AsyncSignal> wake) {
  auto ex = co_await asio::this_coro::executor;
  asio::co_spawn(ex, read_frames(conn->ws, a.events, a.run), [conn, wake](std::exception_ptr) {
    conn->reader_done = true;
    wake->ring();
  });
  Connection& c = *conn;
  for (;;) {
    if (a.stop.value() || a.stop.changed()) {
      co_await flush_and_close(c, a.commands);
      co_await wait_reader(c, *wake);
      co_return Ended::Stopped;
    }
    if (c.reader_done) co_return Ended::Closed;
    if (c.close_received) {
      co_await wait_reader(c, *wake);
      co_return Ended::Closed;
    }
    if (auto frame = a.commands.try_recv()) {
      if (!co_await write_frame(*c.ws, *frame)) {
        co_await wait_reader(c, *wake);
        co_return Ended::Closed;
      }
      continue;
    }
    if (a.commands.senders_gone()) {
      co_await wait_reader(c, *wake);
      co_return Ended::Stopped;
    }
    co_await wake->wait();
  }
}

}  // namespace

asio::awaitable<void> engine_ws_client(WsClientArgs a) {
  auto ex = co_await asio::this_coro::executor;
  auto wake = AsyncSignal::make(ex);
  a.commands.set_notifier([wake] { wake->ring(); });
  for (;;) {
    if (a.stop.value()) co_return;
    auto c = std::make_shared<Connection>();
    c->ws = std::make_shared<Ws>(ex);
    auto reg = a.stop.on_change([ex, c, wake] {
      asio::post(ex, [c] {
        if (c->opening) close_socket(*c->ws);
      });
      wake->ring();
    });
    bool open = co_await open_connection(*c->ws, a.port);
    c->opening = false;
    if (!open) {
      a.commands.drop_all();
      if (co_await sleep_or_stop(kRetryPause, a.stop)) co_return;
      continue;
    }
    log::ostinar().info("ostinar websocket connected");
    a.events.send(EngineEvent{EngineEvent::Connected{}, a.run});
    c->ws->text(true);
    // Each command is one text frame whatever its length: the engine reads frames, not messages.
    c->ws->auto_fragment(false);
    // Weak: the stream holding the callback belongs to the connection.
    c->ws->control_callback([weak = std::weak_ptr<Connection>(c), wake](websocket::frame_type kind,
                                                                        boost::beast::string_view) {
      auto conn = weak.lock();
      if (!conn || kind != websocket::frame_type::close) return;
      conn->close_received = true;
      wake->ring();
    });
    for (const char* name : {"get_auth_state", "get_state"}) {
      const boost::json::value frame = engine_command_frame(name, boost::json::object());
      co_await write_frame(*c->ws, frame);
    }
    // Named first: g++ 12 may destroy the by-value arguments of a co_await expression twice
    // when the suspended coroutine is destroyed (at runtime shutdown).
    auto serving = serve_connection(c, a, wake);
    Ended how = co_await std::move(serving);
    if (how == Ended::Stopped) co_return;
    log::ostinar().warn("ostinar websocket closed");
    a.events.send(EngineEvent{EngineEvent::Disconnected{}, a.run});
    if (co_await sleep_or_stop(kRetryPause, a.stop)) co_return;
  }
}

void spawn_engine_ws_client(const asio::any_io_executor& ex, WsClientArgs args) {
  asio::co_spawn(asio::make_strand(ex), engine_ws_client(std::move(args)), [](std::exception_ptr e) {
    if (!e) return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& err) {
      log::ostinar().error("ostinar websocket client ended: {}", err.what());
    }
  });
}

}  // namespace quavermix::daemon
