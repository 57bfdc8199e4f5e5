// The daemon's client of the Web API: the stored login, one cached access token refreshed 30 s
// before it runs out (one refresh at a time), authorised GETs and the liked-songs edits. One
// instance per run, shared by every connection; every call blocks and belongs on the blocking
// pool. Endpoints and root certificates are parameters so tests can use a local server.
#pragma once

#include <boost/json/value.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "daemon/webapi/http_client.hpp"
#include "daemon/webapi/steady_now.hpp"
#include "daemon/webapi/stored_auth.hpp"
#include "daemon/webapi/url_encoding.hpp"
#include "daemon/webapi/webapi_error.hpp"

namespace quavermix::daemon::webapi {

struct WebApiEndpoints {
  std::string api_base;   // every path is appended to it, e.g. "https://host/v1"
  std::string token_url;  // the accounts token endpoint

  // The real service.
  static WebApiEndpoints service();
};

struct WebApiOptions {
  WebApiEndpoints endpoints;
  std::string root_certificates;  // PEM bundle the servers are verified against
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::milliseconds stall_timeout{30000};
  std::shared_ptr<HttpAbort> http_abort;  // ends the client's transfers at shutdown; null: never
  SteadyNow now = real_steady_now;
};

// One GET of a batch.
struct ApiGet {
  std::string path;
  QueryPairs query;
};

enum class SaveMethod { Put, Delete };

class WebApi {
 public:
  static constexpr std::string_view kUserAgent = "Quavermix/0.1";
  // A token with this little left is treated as stale.
  static constexpr std::chrono::seconds kTokenMargin{30};

  // Reads `cache_dir`/"webapi.json" once. The error says why (never the file's content).
  static Result<std::shared_ptr<WebApi>> open(const std::filesystem::path& cache_dir, WebApiOptions options);

  ApiResult<std::string> access_token();
  // GET base + path with the query pairs; a 2xx body parsed as JSON.
  ApiResult<boost::json::value> api_get(std::string_view path, const QueryPairs& query);
  // The same, giving the 2xx body as text for the strict readers.
  ApiResult<std::string> api_get_text(std::string_view path, const QueryPairs& query);
  // Several GETs at once, awaited together; results in order. One token serves the batch.
  std::vector<ApiResult<boost::json::value>> api_get_all(const std::vector<ApiGet>& gets);
  // PUT (save) or DELETE (remove) one track in the liked songs.
  ApiResult<Done> set_saved(SaveMethod method, std::string_view track_id);
  ApiResult<Done> save_track(std::string_view track_id) { return set_saved(SaveMethod::Put, track_id); }
  // Writes a rotated login whose save failed earlier, if any; called at shutdown. A failure is
  // logged like the failed save itself.
  Status save_unsaved_login();

  const std::filesystem::path& auth_path() const { return auth_path_; }

  WebApi(std::filesystem::path auth_path, StoredAuth auth, HttpClient client, WebApiOptions options);

 private:
  struct CachedToken {
    std::string text;
    std::chrono::steady_clock::time_point expires;
  };

  HttpRequest get_request(std::string_view path, const QueryPairs& query, const std::string& token) const;
  // With auth_mu_ held.
  Status save_login();
  ApiResult<std::string> answer_text(Result<HttpResponse> response) const;

  const std::filesystem::path auth_path_;
  const HttpClient client_;
  const WebApiOptions options_;
  std::mutex auth_mu_;  // held across a whole refresh
  StoredAuth auth_;
  // auth_ holds a refresh token the file lacks: the service has replaced the one on disk, so the
  // file is written again at every refresh and at shutdown until a write succeeds.
  bool auth_unsaved_ = false;
  std::mutex token_mu_;  // held only to read or store the cache
  std::optional<CachedToken> token_;
};

}  // namespace quavermix::daemon::webapi
