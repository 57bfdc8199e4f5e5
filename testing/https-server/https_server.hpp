// A local HTTP(S) server on 127.0.0.1 for the Web API tests: scripted answers per path, every
// request recorded (method, target, headers, body) and counted, and the connections (for HTTPS:
// the TLS handshakes, and of those the resumed ones) counted. An answer can stall (hold the
// connection without a byte until the server stops), wait before it is sent, trickle its body,
// break off in its body or flood the client with a chunked body that does not end.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "testing/https-server/test_ca.hpp"

namespace quavermix::testing {

struct ScriptedAnswer {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool stall = false;                  // never answer
  std::chrono::milliseconds delay{0};  // wait this long before answering
  // Not zero: send the header block, then one byte of the body this often until the client
  // goes or the server stops.
  std::chrono::milliseconds trickle{0};
  // Announce this many body bytes more than `body` holds, send `body`, then close.
  std::size_t missing = 0;
  // Not zero: instead of `body`, chunks as fast as the client takes them, no length announced;
  // after this many bytes the server gives up and closes without the last chunk.
  std::size_t flood = 0;

  static ScriptedAnswer json(std::string body, unsigned status = 200) {
    return {status, {{"Content-Type", "application/json"}}, std::move(body)};
  }
};

struct RecordedRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // before "?"
  std::string query;   // after "?", raw
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of a header (case-insensitive name), if sent.
  std::optional<std::string> header(std::string_view name) const;
};

class HttpsServer {
 public:
  // Serves HTTPS with the certificate of `ca`.
  explicit HttpsServer(const TestCa& ca);
  // Serves plain HTTP.
  HttpsServer();
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "https://127.0.0.1:<port>" (or "http://…").
  std::string origin() const;

  // Every request to `path` gets `answer`.
  void answer(const std::string& path, ScriptedAnswer answer);
  // Requests to `path` get the answers in turn; the last one repeats.
  void answer_sequence(const std::string& path, std::vector<ScriptedAnswer> answers);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(const std::string& path) const;
  std::size_t count(const std::string& path) const;
  std::size_t total() const;
  // Connections accepted; for HTTPS, those whose TLS handshake completed.
  std::size_t connections() const;
  // Of those, the TLS handshakes that resumed an earlier session.
  std::size_t resumed() const;

  // Called by the connections.
  ScriptedAnswer take_answer(RecordedRequest request);
  void count_connection(bool resumed = false);

 private:
  struct Impl;
  void start();
  mutable std::mutex mu_;
  std::map<std::string, std::vector<ScriptedAnswer>> answers_;
  std::vector<RecordedRequest> requests_;
  std::size_t connections_ = 0;
  std::size_t resumed_ = 0;
  bool tls_ = false;
  std::uint16_t port_ = 0;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quavermix::testing
