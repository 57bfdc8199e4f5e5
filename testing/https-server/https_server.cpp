/*
 * Runs a local HTTP or HTTPS server on an io_context driven by its own thread. One coroutine
 * accepts connections and spawns a coroutine per connection; that coroutine does the TLS handshake
 * if needed, then reads requests, records each one and answers with the scripted answer for its
 * path. The answers, the request log and the connection counters live in HttpsServer behind one
 * mutex, because the server thread writes them while test threads read them. The destructor stops
 * the io_context and joins the thread before Impl is destroyed.
 */
#include "testing/https-server/https_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <cctype>
#include <sstream>
#include <type_traits>

namespace quavermix::testing {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Both names are lowercased before comparing; the first matching field wins, so a later repeat of
// the same header is never returned.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  for (const auto& [k, v] : headers)
    if (lower(k) == lower(name)) return v;
  return std::nullopt;
}

struct HttpsServer::Impl {
  // Destroyed in reverse: the io_context (and with it every connection) before the TLS context.
  asio::ssl::context ssl{asio::ssl::context::tls_server};
  asio::io_context io;
  tcp::acceptor acceptor{io};
  // Set to expire at time_point::max in start, so a stalled connection waits on it until the
  // io_context stops.
  asio::steady_timer forever{io};
  std::thread thread;

  template <class Stream>
  asio::awaitable<void> exchange(HttpsServer& server, Stream& stream) {
    beast::flat_buffer buffer;
    for (;;) {
      http::request<http::string_body> req;
      boost::system::error_code ec;
      co_await http::async_read(stream, buffer, req, asio::redirect_error(asio::use_awaitable, ec));
      // A read error includes the client closing, which ends the connection quietly.
      if (ec) co_return;
      RecordedRequest rec;
      rec.method = std::string(req.method_string());
      rec.target = std::string(req.target());
      // Example: "/a?b=1" gives path "/a" and query "b=1"; without '?' the path is the whole
      // target and the query stays empty.
      auto q = rec.target.find('?');
      rec.path = rec.target.substr(0, q);
      if (q != std::string::npos) rec.query = rec.target.substr(q + 1);
      for (const auto& f : req) rec.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
      rec.body = req.body();
      bool keep = req.keep_alive();
      // Records the request and picks its answer under one lock.
      ScriptedAnswer a = server.take_answer(std::move(rec));
      if (a.stall) {
        // Hold the connection, sending nothing, until the server stops.
        co_await forever.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        co_return;
      }
      if (a.delay.count() > 0) {
        asio::steady_timer t(io, a.delay);
        co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      }
      // The response echoes the request's HTTP version.
      http::response<http::string_body> res{static_cast<http::status>(a.status), req.version()};
      for (const auto& [k, v] : a.headers) res.set(k, v);
      // Partial answers always end the connection after sending.
      if (a.trickle.count() > 0 || a.missing > 0 || a.flood > 0) {
        co_await send_partial(stream, res, a);
        co_return;
      }
      res.body() = a.body;
      res.keep_alive(keep);
      // Sets Content-Length from the body just assigned.
      res.prepare_payload();
      co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
      if (ec || !keep) co_return;
    }
  }

  // A body that never arrives whole: trickled a byte at a time, or cut short and the connection
  // closed (the header block announces the full length), or chunks without a last one.
  template <class Stream>
  asio::awaitable<void> send_partial(Stream& stream, http::response<http::string_body>& res, const ScriptedAnswer& a) {
    boost::system::error_code ec;
    // For a trickle the header announces 1000 bytes, but the loop below stops after 999, so the
    // body never completes.
    const std::size_t trickled = 1000;
    if (a.flood > 0) {
      res.chunked(true);
    } else {
      // Example: body "abc" with missing 5 announces 8 bytes, sends 3, then closes.
      res.content_length(a.trickle.count() > 0 ? trickled : a.body.size() + a.missing);
    }
    res.keep_alive(false);
    std::ostringstream head;
    // Writes only the status line and header block, which is then sent by hand.
    head << res.base();
    std::string bytes = head.str() + (a.trickle.count() > 0 || a.flood > 0 ? std::string() : a.body);
    co_await asio::async_write(stream, asio::buffer(bytes), asio::redirect_error(asio::use_awaitable, ec));
    // Sends one "x" per trickle interval while sent+1 < 1000, that is for sent 0 through 998.
    for (std::size_t sent = 0; !ec && a.trickle.count() > 0 && sent + 1 < trickled; ++sent) {
      asio::steady_timer t(io, a.trickle);
      co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      co_await asio::async_write(stream, asio::buffer("x", 1), asio::redirect_error(asio::use_awaitable, ec));
    }
    const std::size_t chunk_size = 0x10000;
    // Hex "10000" is the size line for 65536 bytes. Example: flood 100000 sends two chunks (131072
    // bytes), since the loop runs while sent < flood, and no zero-size last chunk follows.
    const std::string chunk = "10000\r\n" + std::string(chunk_size, 'x') + "\r\n";
    for (std::size_t sent = 0; !ec && sent < a.flood; sent += chunk_size)
      co_await asio::async_write(stream, asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    // For TLS, end the session properly, so the client sees the body end early rather than a
    // broken TLS record.
    if constexpr (!std::is_same_v<Stream, beast::tcp_stream>) {
      // Caps the TLS shutdown at 2 s when the client does not answer the close.
      beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(2));
      co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
    }
  }

  // Plain connections are counted at once; TLS ones only after a successful handshake, marked
  // resumed when OpenSSL reports session reuse.
  asio::awaitable<void> serve(HttpsServer& server, tcp::socket socket, bool tls) {
    if (!tls) {
      server.count_connection();
      beast::tcp_stream stream(std::move(socket));
      co_await exchange(server, stream);
      co_return;
    }
    beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), ssl);
    boost::system::error_code ec;
    co_await stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    server.count_connection(SSL_session_reused(stream.native_handle()) == 1);
    co_await exchange(server, stream);
  }

  // Each socket gets its own detached coroutine, so one slow connection does not hold up
  // accepting; the loop ends only on an accept error.
  asio::awaitable<void> accept_loop(HttpsServer& server, bool tls) {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket s = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      asio::co_spawn(io, serve(server, std::move(s), tls), asio::detached);
    }
  }
};

// The certificate and key must be loaded before start, because handshakes use this context.
HttpsServer::HttpsServer(const TestCa& ca) : tls_(true), impl_(std::make_unique<Impl>()) {
  impl_->ssl.use_certificate_chain(asio::buffer(ca.server_cert_pem));
  impl_->ssl.use_private_key(asio::buffer(ca.server_key_pem), asio::ssl::context::pem);
  start();
}

HttpsServer::HttpsServer() : tls_(false), impl_(std::make_unique<Impl>()) { start(); }

// Binds port 0 for a free port and listens before the thread starts, so port_ is valid on return
// and early connects wait in the backlog.
void HttpsServer::start() {
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  port_ = impl_->acceptor.local_endpoint().port();
  impl_->forever.expires_at(asio::steady_timer::time_point::max());
  asio::co_spawn(impl_->io, impl_->accept_loop(*this, tls_), asio::detached);
  // Runs until stopped; the pending accept keeps run from returning on its own.
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

HttpsServer::~HttpsServer() {
  // Stops the loop first, so nothing touches the members after the join.
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string HttpsServer::origin() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// A one-answer sequence, which by take_answer's rule repeats for every request.
void HttpsServer::answer(const std::string& path, ScriptedAnswer answer) { answer_sequence(path, {std::move(answer)}); }

void HttpsServer::answer_sequence(const std::string& path, std::vector<ScriptedAnswer> answers) {
  std::lock_guard lock(mu_);
  // Replaces any earlier sequence for the path, resetting its position.
  answers_[path] = std::move(answers);
}

ScriptedAnswer HttpsServer::take_answer(RecordedRequest request) {
  std::lock_guard lock(mu_);
  auto it = answers_.find(request.path);
  // The request is logged before the lookup, so unscripted requests are recorded too.
  requests_.push_back(std::move(request));
  // No sequence, or an empty one, gets a 404 with body "no answer scripted".
  if (it == answers_.end() || it->second.empty()) return ScriptedAnswer{404, {}, "no answer scripted"};
  ScriptedAnswer a = it->second.front();
  // Pops the front only while more than one remains, so the last answer repeats. Example: [A, B]
  // gives A, then B on every later request.
  if (it->second.size() > 1) it->second.erase(it->second.begin());
  return a;
}

std::vector<RecordedRequest> HttpsServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::vector<RecordedRequest> HttpsServer::requests_to(const std::string& path) const {
  std::lock_guard lock(mu_);
  std::vector<RecordedRequest> out;
  for (const auto& r : requests_)
    if (r.path == path) out.push_back(r);
  return out;
}

// Copies every matching request just to count them.
std::size_t HttpsServer::count(const std::string& path) const { return requests_to(path).size(); }

void HttpsServer::count_connection(bool resumed) {
  std::lock_guard lock(mu_);
  ++connections_;
  if (resumed) ++resumed_;
}

std::size_t HttpsServer::connections() const {
  std::lock_guard lock(mu_);
  return connections_;
}

std::size_t HttpsServer::resumed() const {
  std::lock_guard lock(mu_);
  return resumed_;
}

std::size_t HttpsServer::total() const {
  std::lock_guard lock(mu_);
  return requests_.size();
}

}  // namespace quavermix::testing
