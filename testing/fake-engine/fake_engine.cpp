/*
 * Runs a scripted WebSocket server on one io_context thread. The constructor binds a loopback
 * endpoint and spawns an accept loop and a step runner. Test threads queue Steps with run or
 * run_line, which post them to the engine thread; there they run one at a time, in order, to send
 * frames, wait for expected commands, close or drop the current connection, or toggle canned
 * answers. Each connection's reads feed on_text, which records frames and queues matching answers,
 * and writes go through a per-connection queue. Test threads read counters under mu, which cv
 * signals, while engine coroutines wait on the changed timer.
 */
#include "testing/fake-engine/fake_engine.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/json/parse.hpp>

#include <deque>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace quavermix::testing {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
namespace {
// as_tuple makes awaited operations return their error code instead of throwing, so cancelled
// timers and closed sockets are handled as plain values.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// The command name of a frame, "" when it has none.
std::string command_of(const std::string& text) {
  boost::system::error_code ec;
  auto v = boost::json::parse(text, ec);
  // Text that is not valid JSON, or that is not a JSON object, yields "".
  if (ec || !v.is_object()) return {};
  auto* c = v.get_object().if_contains("command");
  return c && c->is_string() ? std::string(c->get_string()) : std::string();
}
}  // namespace

struct FakeEngine::Impl {
  struct Out {
    Step::Kind kind;
    std::string text;
  };
  struct Connection {
    int id = 0;
    websocket::stream<tcp::socket> ws;
    bool open = true;
    bool writing = false;
    // After a `close keep`: Beast is out of the way (it would answer the client's close and shut
    // TCP down); the bytes that still come are read and dropped until the client closes.
    bool raw = false;
    // Pending writes, consumed in order by write_loop.
    std::deque<Out> out;
    explicit Connection(asio::io_context& io) : ws(io) {}
  };
  struct Frame {
    int connection;
    std::string text;
    std::string command;
  };

  // The record file is opened only when a path is given, in append mode, so earlier contents are
  // kept.
  explicit Impl(Options o) : options(std::move(o)), acceptor(io), changed(io), steps_ready(io) {
    if (!options.record.empty()) record.open(options.record, std::ios::app);
  }

  Options options;
  asio::io_context io;
  tcp::acceptor acceptor;
  tcp::endpoint endpoint;
  asio::steady_timer changed;      // cancelled whenever a frame or connection comes or goes
  asio::steady_timer steps_ready;  // cancelled when a step is queued
  std::ofstream record;

  // Engine thread only.
  std::deque<Step> steps;
  std::vector<Frame> frames;
  // Index just past the last frame matched by an Expect step, so each frame satisfies at most one
  // Expect.
  std::size_t expect_cursor = 0;
  // The most recently accepted connection. Every step that needs a connection acts on it.
  std::shared_ptr<Connection> current;
  // Pairs of command name and reply text. Duplicate names each send their own reply.
  std::vector<std::pair<std::string, std::string>> answers;
  int next_id = 1;

  // Shared with the waiting methods.
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  std::vector<std::string> received;
  int connections = 0;
  bool is_connected = false;
  // Counts steps queued by run() and not yet finished. It is raised before posting, so wait_idle
  // never sees zero while a step is in flight.
  std::size_t pending_steps = 0;

  void report(const std::string& line) {
    if (options.report) options.report(line);
  }
  template <class F>
  void update(F f) {
    {
      std::lock_guard lock(mu);
      // f runs under mu, and waiters are notified only after the lock is released.
      f();
    }
    cv.notify_all();
  }
  // Cancelling completes every pending wait_change; each caller then rechecks its own condition in
  // a loop.
  void ring() { changed.cancel(); }
  asio::awaitable<void> wait_change() {
    // An expiry that never arrives means only cancel wakes the wait. Setting it also cancels other
    // pending waits, which is harmless because every caller loops and rechecks.
    changed.expires_at(asio::steady_timer::time_point::max());
    co_await changed.async_wait(use_tuple);
  }

  void listen() {
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    // With port 0 the system chooses a port, and reading local_endpoint back records the actual
    // one.
    endpoint = acceptor.local_endpoint();
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, sock] = co_await acceptor.async_accept(use_tuple);
      if (ec) {
        // A closed acceptor, as after Refuse, ends this loop, and a later Listen spawns a new one.
        // Other accept errors are retried.
        if (!acceptor.is_open()) co_return;
        continue;
      }
      asio::co_spawn(io, serve(std::move(sock)), asio::detached);
    }
  }

  asio::awaitable<void> serve(tcp::socket sock) {
    auto c = std::make_shared<Connection>(io);
    c->ws.next_layer() = std::move(sock);
    boost::system::error_code ignored;
    // no_delay sends small frames at once instead of holding them back.
    c->ws.next_layer().set_option(tcp::no_delay(true), ignored);
    auto [hec] = co_await c->ws.async_accept(use_tuple);
    // A failed handshake is never counted and never becomes current.
    if (hec) co_return;
    c->id = next_id++;
    // A newer connection takes over as current, while older ones keep being read.
    current = c;
    update([&] {
      ++connections;
      is_connected = true;
    });
    report("open " + std::to_string(c->id));
    ring();
    boost::beast::flat_buffer buf;
    // The loop ends on a read error, or when close_keeping_tcp sets raw and cancels the pending
    // read.
    while (!c->raw) {
      auto [ec, n] = co_await c->ws.async_read(buf, use_tuple);
      if (ec) break;
      if (c->ws.got_text()) on_text(c, boost::beast::buffers_to_string(buf.data()));
      // The buffer is emptied after each message so that messages do not run together.
      buf.consume(buf.size());
    }
    if (c->raw) co_await drain(*c);
    c->open = false;
    // current is cleared only if it is still this connection, so an older connection closing does
    // not detach a newer one.
    if (current == c) current.reset();
    update([&] { is_connected = current != nullptr; });
    report("closed " + std::to_string(c->id));
    ring();
  }

  asio::awaitable<void> drain(Connection& c) {
    char bytes[512];
    for (;;) {
      auto [ec, n] = co_await c.ws.next_layer().async_read_some(asio::buffer(bytes), use_tuple);
      // Reads until the client closes TCP or an error occurs.
      if (ec) co_return;
    }
  }

  // A close frame (status 1000) written past Beast, so it never learns that it should close.
  asio::awaitable<boost::system::error_code> close_keeping_tcp(Connection& c) {
    static constexpr unsigned char kCloseFrame[] = {0x88, 0x02, 0x03, 0xE8};
    // raw is set before the cancel so that serve() and write_loop both see it once they resume.
    c.raw = true;
    boost::system::error_code ignored;
    c.ws.next_layer().cancel(ignored);  // ends the Beast read; serve() goes on reading raw bytes
    auto [ec, n] = co_await asio::async_write(c.ws.next_layer(), asio::buffer(kCloseFrame), use_tuple);
    co_return ec;
  }

  void on_text(const std::shared_ptr<Connection>& c, std::string text) {
    if (options.on_frame) options.on_frame(text);
    if (record.is_open()) record << text << '\n' << std::flush;
    report("recv " + std::to_string(c->id) + " " + text);
    std::string command = command_of(text);
    // Canned answers are queued before the frame is recorded, in the order their On steps ran.
    for (const auto& [name, answer] : answers) {
      if (name == command) enqueue(c, {Step::Kind::Send, answer});
    }
    update([&] { received.push_back(text); });
    // frames is touched only on this thread; received holds the same text for other threads.
    frames.push_back({c->id, std::move(text), std::move(command)});
    ring();
  }

  void enqueue(const std::shared_ptr<Connection>& c, Out out) {
    c->out.push_back(std::move(out));
    // Only one write_loop runs per connection; later items are simply appended to the queue it is
    // draining.
    if (c->writing) return;
    c->writing = true;
    asio::co_spawn(io, write_loop(c), asio::detached);
  }

  // No switch around co_await here or below: g++ 12 loses locals of switch cases across
  // suspension points.
  asio::awaitable<void> write_loop(std::shared_ptr<Connection> c) {
    // The loop stops when the queue is empty, the connection has closed or it has gone raw. Any
    // items left stay queued, and the next enqueue starts a new loop.
    while (!c->out.empty() && c->open && !c->raw) {
      Out o = std::move(c->out.front());
      c->out.pop_front();
      boost::system::error_code ec;
      if (o.kind == Step::Kind::Ping) {
        std::tie(ec) = co_await c->ws.async_ping({}, use_tuple);
      } else if (o.kind == Step::Kind::Close) {
        std::tie(ec) = co_await c->ws.async_close(websocket::close_code::normal, use_tuple);
      } else if (o.kind == Step::Kind::CloseKeep) {
        ec = co_await close_keeping_tcp(*c);
      } else {
        const bool binary = o.kind == Step::Kind::Binary;
        c->ws.binary(binary);
        std::tie(ec, std::ignore) = co_await c->ws.async_write(asio::buffer(o.text), use_tuple);
        // Only text frames are reported.
        if (!ec && !binary) report("sent " + std::to_string(c->id) + " " + o.text);
      }
      if (ec) break;
    }
    c->writing = false;
  }

  asio::awaitable<std::shared_ptr<Connection>> open_connection() {
    while (!current) co_await wait_change();
    co_return current;
  }

  asio::awaitable<void> run_steps() {
    for (;;) {
      // run() cancels steps_ready after pushing, which ends this wait.
      while (steps.empty()) {
        steps_ready.expires_at(asio::steady_timer::time_point::max());
        co_await steps_ready.async_wait(use_tuple);
      }
      Step s = std::move(steps.front());
      steps.pop_front();
      co_await run_step(s);
      // The count drops only after the step has finished, so wait_idle means every queued step is
      // done.
      update([&] { --pending_steps; });
    }
  }

  bool expect_seen(const std::string& name) {
    for (std::size_t i = expect_cursor; i < frames.size(); ++i) {
      // "*" matches any frame. After an Expect for B matches frames A then B, a following Expect
      // for A waits for a new A.
      if (name == "*" || frames[i].command == name) {
        expect_cursor = i + 1;
        return true;
      }
    }
    return false;
  }

  void drop(Connection& c) {
    boost::system::error_code ignored;
    c.ws.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
    c.ws.next_layer().close(ignored);
  }

  asio::awaitable<void> run_step(const Step& s) {
    using K = Step::Kind;
    if (s.kind == K::Send || s.kind == K::Binary || s.kind == K::Ping) {
      std::shared_ptr<Connection> c = co_await open_connection();
      // The step finishes once the item is queued; it does not wait for the write to complete.
      enqueue(c, {s.kind, s.text});
    } else if (s.kind == K::Expect) {
      while (!expect_seen(s.name)) co_await wait_change();
    } else if (s.kind == K::Sleep) {
      asio::steady_timer t(io, std::chrono::milliseconds(s.ms));
      co_await t.async_wait(use_tuple);
    } else if (s.kind == K::Accept) {
      co_await open_connection();
    } else if (s.kind == K::Close || s.kind == K::CloseKeep || s.kind == K::Drop) {
      std::shared_ptr<Connection> c = co_await open_connection();
      if (s.kind != K::Drop) {
        // Close and CloseKeep go through the write queue so they stay in order after earlier
        // sends. In every case the step waits until serve() marks the connection closed.
        enqueue(c, {s.kind, {}});
      } else {
        drop(*c);
      }
      while (c->open) co_await wait_change();
    } else if (s.kind == K::On) {
      answers.emplace_back(s.name, s.text);
    } else if (s.kind == K::Off) {
      // Removes every answer registered under that name.
      std::erase_if(answers, [&](const auto& a) { return a.first == s.name; });
    } else if (s.kind == K::Refuse) {
      boost::system::error_code ignored;
      // Only new connections are refused; open ones carry on.
      acceptor.close(ignored);
      report("refusing");
    } else if (s.kind == K::Listen) {
      // Rebinds the stored endpoint, whose port was fixed by the first bind.
      if (!acceptor.is_open()) {
        listen();
        asio::co_spawn(io, accept_loop(), asio::detached);
        report("listening " + std::to_string(endpoint.port()));
      }
    } else if (s.kind == K::Exit) {
      report("exit " + std::to_string(s.ms));
      if (options.on_exit) options.on_exit(static_cast<int>(s.ms));
    }
  }
};

FakeEngine::FakeEngine(Options options) : impl_(std::make_shared<Impl>(std::move(options))) {
  boost::system::error_code ec;
  auto addr = asio::ip::make_address_v4(impl_->options.host, ec);
  if (ec || (addr.to_uint() >> 24) != 127) addr = asio::ip::address_v4::loopback();
  impl_->endpoint = tcp::endpoint(addr, impl_->options.port);
  try {
    // Binding on the calling thread lets a failure reach the caller as an exception.
    impl_->listen();
  } catch (const boost::system::system_error& e) {
    throw std::runtime_error("fake engine: cannot listen on " + impl_->options.host + ":" +
                             std::to_string(impl_->options.port) + ": " + e.code().message());
  }
  port_ = impl_->endpoint.port();
  impl_->report("listening " + std::to_string(port_));
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  asio::co_spawn(impl_->io, impl_->run_steps(), asio::detached);
  // The thread holds its own shared_ptr to Impl.
  thread_ = std::thread([impl = impl_] { impl->io.run(); });
}

FakeEngine::~FakeEngine() {
  // Stopping ends io.run without resuming the suspended coroutines.
  impl_->io.stop();
  thread_.join();
}

void FakeEngine::run(Step step) {
  impl_->update([&] { ++impl_->pending_steps; });
  // steps and steps_ready are touched only on the engine thread, so the push is posted there.
  asio::post(impl_->io, [impl = impl_, step = std::move(step)]() mutable {
    impl->steps.push_back(std::move(step));
    impl->steps_ready.cancel();
  });
}

bool FakeEngine::run_line(std::string_view line, std::string* error) {
  ParsedStep p = parse_step(line);
  if (!p.error.empty()) {
    if (error) *error = p.error;
    return false;
  }
  // A line that parses without error but yields no step queues nothing and still returns true.
  if (p.step) run(std::move(*p.step));
  return true;
}

std::vector<std::string> FakeEngine::received() const {
  std::lock_guard lock(impl_->mu);
  return impl_->received;
}

namespace {
template <class Pred>
bool wait_for(std::mutex& mu, std::condition_variable& cv, FakeEngine::Duration timeout, Pred pred) {
  std::unique_lock lock(mu);
  // Returns the predicate's value when the wait ends, so false means the timeout passed without it
  // becoming true.
  return cv.wait_for(lock, timeout, pred);
}
}  // namespace

bool FakeEngine::wait_received(std::size_t n, Duration timeout) const {
  return wait_for(impl_->mu, impl_->cv, timeout, [&] { return impl_->received.size() >= n; });
}

int FakeEngine::connections() const {
  std::lock_guard lock(impl_->mu);
  return impl_->connections;
}

bool FakeEngine::connected() const {
  std::lock_guard lock(impl_->mu);
  return impl_->is_connected;
}

bool FakeEngine::wait_connections(int n, Duration timeout) const {
  return wait_for(impl_->mu, impl_->cv, timeout, [&] { return impl_->connections >= n; });
}

bool FakeEngine::wait_disconnected(Duration timeout) const {
  return wait_for(impl_->mu, impl_->cv, timeout, [&] { return !impl_->is_connected; });
}

bool FakeEngine::wait_idle(Duration timeout) const {
  return wait_for(impl_->mu, impl_->cv, timeout, [&] { return impl_->pending_steps == 0; });
}

}  // namespace quavermix::testing
