// The HTTP client of the Web API and the cover downloads, over libcurl with OpenSSL: HTTP/1.1,
// the proxy variables, only http and https (also on redirects), at most 10 redirects that by
// default keep the scheme of the URL asked for, servers verified against the
// root certificates given (never the system's), a connect time-out and a stall guard (no byte
// received for a while ends the transfer), a body cap when asked (kMaxBodyBytes for the Web API
// and the covers). Connections are kept for the next call, but never used by two calls at once:
// each call borrows a connection cache of its own; TLS sessions are shared by all, so a new
// connection can resume one (a TLS 1.3 session resumes once). An error answer (400 and above) whose body breaks off is still that
// answer, with an empty body; a proxy's answer to CONNECT never is: its refusal is a transport
// error. A transfer that ends early, time-out or abort, never waits for its name look-up to
// end. Blocking: call it from the blocking pool. Verbose output is never on: requests carry
// secrets.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "daemon/webapi/http_abort.hpp"

namespace quavermix::daemon::webapi {

// The cap of the Web API's answers and of the covers: none is that big, and memory on the
// console is short.
inline constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;

struct HttpSettings {
  std::string user_agent;         // empty: none sent
  std::string root_certificates;  // PEM bundle
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::milliseconds stall_timeout{30000};
  std::size_t max_body = 0;            // bytes; 0: no limit. A longer body is an error
  bool same_scheme_redirects = true;   // false: a redirect may go from https to http and back
  std::shared_ptr<HttpAbort> abort;    // null: transfers are never aborted
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
};

struct HttpResponse {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // of the last response only
  std::string body;

  // The last header of that name (case-insensitive), its value trimmed of blanks.
  std::optional<std::string_view> header(std::string_view name) const;
};

class HttpClient {
 public:
  static Result<HttpClient> create(HttpSettings settings);

  // One request; the error is curl's description of the transport failure.
  Result<HttpResponse> perform(const HttpRequest& request) const;
  // Several requests at once, awaited together; results in request order.
  std::vector<Result<HttpResponse>> perform_all(const std::vector<HttpRequest>& requests) const;

 private:
  struct Shared;
  explicit HttpClient(std::shared_ptr<const Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<const Shared> shared_;
};

}  // namespace quavermix::daemon::webapi
