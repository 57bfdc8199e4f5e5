/*
 * Holds the stored login and one cached bearer token. open reads the login and builds the HTTP
 * client, and access_token hands out the cached token or refreshes it. The GET and save calls put
 * that token on their requests, and GET answers pass through answer_text and parse_json. token_mu_
 * guards only the cache, while auth_mu_ serialises refreshes and login writes.
 */
#include "daemon/webapi/web_api.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "common/files.hpp"
#include "daemon/base/log.hpp"
#include "daemon/webapi/retry_after.hpp"
#include "daemon/webapi/token_response.hpp"

namespace quavermix::daemon::webapi {
namespace {

using TimePoint = std::chrono::steady_clock::time_point;

bool is_success(long status) { return status >= 200 && status <= 299; }

// now + seconds, or the end of time when that does not fit: a huge lifetime is not a stale token.
TimePoint saturating_add(TimePoint now, std::uint64_t seconds) {
  using std::chrono::duration_cast;
  // room is the whole number of seconds left before the clock's maximum. When the lifetime is at
  // least that, or no room is left, the result saturates at max instead of overflowing.
  auto room = duration_cast<std::chrono::seconds>(TimePoint::max() - now).count();
  if (room <= 0 || seconds >= static_cast<std::uint64_t>(room)) return TimePoint::max();
  return now + std::chrono::seconds(static_cast<std::int64_t>(seconds));
}

TimePoint saturating_add(TimePoint now, std::chrono::seconds margin) {
  // Comparing the remaining span first keeps now + margin from overflowing. Near the clock's end
  // the check time becomes max, and no expiry is greater than max, so the cache counts as stale.
  if (TimePoint::max() - now <= margin) return TimePoint::max();
  return now + margin;
}

ApiResult<boost::json::value> parse_json(ApiResult<std::string> text) {
  // An earlier error passes through unchanged; a JSON syntax error becomes an Http error carrying
  // the parser's message.
  if (!text) return text.error();
  boost::json::error_code ec;
  boost::json::value v = boost::json::parse(text.value(), ec);
  if (ec) return WebApiError::http(ec.message());
  return v;
}

}  // namespace

WebApiEndpoints WebApiEndpoints::service() {
  return {"https://api.spotify.com/v1", "https://accounts.spotify.com/api/token"};
}

WebApi::WebApi(std::filesystem::path auth_path, StoredAuth auth, HttpClient client, WebApiOptions options)
    : auth_path_(std::move(auth_path)),
      client_(std::move(client)),
      options_(std::move(options)),
      auth_(std::move(auth)) {}

Result<std::shared_ptr<WebApi>> WebApi::open(const std::filesystem::path& cache_dir, WebApiOptions options) {
  std::filesystem::path path = cache_dir / "webapi.json";
  auto text = read_file(path);
  if (!text) return Error{text.error()};
  auto auth = parse_stored_auth(*text);
  if (!auth) return Error{auth.error()};
  HttpSettings http;
  http.user_agent = std::string(kUserAgent);
  http.root_certificates = options.root_certificates;
  http.connect_timeout = options.connect_timeout;
  http.stall_timeout = options.stall_timeout;
  http.max_body = kMaxBodyBytes;
  http.abort = options.http_abort;
  auto client = HttpClient::create(std::move(http));
  if (!client) return Error{client.error()};
  return std::make_shared<WebApi>(std::move(path), std::move(auth.value()), std::move(client.value()),
                                  std::move(options));
}

ApiResult<std::string> WebApi::access_token() {
  {
    std::lock_guard lock(token_mu_);
    // A token is served only while it outlives now plus kTokenMargin. For example, one expiring at
    // now+31 s is served, while one expiring at now+30 s is refreshed.
    if (token_ && token_->expires > saturating_add(options_.now(), kTokenMargin)) return token_->text;
  }
  // Whoever found the cache stale refreshes in turn; the refresh itself runs one at a time.
  std::lock_guard auth_lock(auth_mu_);
  HttpRequest req;
  req.method = "POST";
  req.url = options_.endpoints.token_url;
  req.headers = {"Content-Type: application/x-www-form-urlencoded"};
  // The stored refresh token and client id are form-encoded, so a + or & inside them cannot split
  // the fields.
  req.body = form_urlencode(
      {{"grant_type", "refresh_token"}, {"refresh_token", auth_.refresh_token}, {"client_id", auth_.client_id}});
  // The refresh serves every caller and its answer may carry a rotated login, which must not be
  // lost: a browse whose client goes does not cut it (the shutdown still does).
  auto response = [&] {
    HttpAbort::Scope for_everyone(nullptr);
    return client_.perform(req);
  }();
  if (!response) return WebApiError::http(response.error());
  if (!is_success(response->status)) return WebApiError::api(response->status, response->body);
  auto answer = parse_token_response(response->body);
  // A 2xx body that fails the strict parse is an Http error, and no token is cached.
  if (!answer) return WebApiError::http(answer.error());

  // The rotated token replaces the old one in memory before the write. If the write fails,
  // auth_unsaved_ stays set so the next refresh or save_unsaved_login tries again. In that case
  // the error is returned and the new access token is not cached.
  if (answer->refresh_token) {
    auth_.refresh_token = *answer->refresh_token;
    auth_unsaved_ = true;
    if (auto saved = save_login(); !saved) return WebApiError::io(saved.error());
  } else if (auth_unsaved_) {
    // An earlier rotation is written again; this answer itself is good, so a failure only logs.
    (void)save_login();
  }
  std::lock_guard lock(token_mu_);
  // The lifetime counts from when the answer was read, not from when the request was sent.
  token_ = CachedToken{answer->access_token, saturating_add(options_.now(), answer->expires_in)};
  return answer->access_token;
}

Status WebApi::save_login() {
  auto saved = save_stored_auth(auth_path_, auth_);
  if (!saved) {
    log::core().error("Web API: cannot save the login file: {}", saved.error());
    return saved;
  }
  auth_unsaved_ = false;
  return saved;
}

Status WebApi::save_unsaved_login() {
  std::lock_guard auth_lock(auth_mu_);
  // When nothing is pending, this succeeds without touching the file.
  if (!auth_unsaved_) return ok_status();
  return save_login();
}

HttpRequest WebApi::get_request(std::string_view path, const QueryPairs& query, const std::string& token) const {
  HttpRequest req;
  req.url = options_.endpoints.api_base + std::string(path);
  // The path is appended as given; only the query is encoded, using form rules, so a space in it
  // becomes +.
  if (!query.empty()) req.url += "?" + form_urlencode(query);
  req.headers = {"Authorization: Bearer " + token};
  return req;
}

ApiResult<std::string> WebApi::answer_text(Result<HttpResponse> response) const {
  if (!response) return WebApiError::http(response.error());
  // A 429 is checked before the generic non-2xx case and becomes RateLimited with the parsed
  // Retry-After seconds.
  if (response->status == 429) return WebApiError::rate_limited(parse_retry_after(response->header("Retry-After")));
  if (!is_success(response->status)) return WebApiError::api(response->status, response->body);
  return std::move(response->body);
}

ApiResult<std::string> WebApi::api_get_text(std::string_view path, const QueryPairs& query) {
  auto token = access_token();
  if (!token) return token.error();
  return answer_text(client_.perform(get_request(path, query, token.value())));
}

ApiResult<boost::json::value> WebApi::api_get(std::string_view path, const QueryPairs& query) {
  return parse_json(api_get_text(path, query));
}

std::vector<ApiResult<boost::json::value>> WebApi::api_get_all(const std::vector<ApiGet>& gets) {
  std::vector<ApiResult<boost::json::value>> out;
  auto token = access_token();
  if (!token) {
    // A token failure gives every entry the same error, keeping one result per request; an empty
    // batch gives an empty vector.
    for (std::size_t i = 0; i < gets.size(); ++i) out.push_back(token.error());
    return out;
  }
  std::vector<HttpRequest> requests;
  for (const ApiGet& g : gets) requests.push_back(get_request(g.path, g.query, token.value()));
  for (auto& r : client_.perform_all(requests)) out.push_back(parse_json(answer_text(std::move(r))));
  return out;
}

ApiResult<Done> WebApi::set_saved(SaveMethod method, std::string_view track_id) {
  auto token = access_token();
  if (!token) return token.error();
  HttpRequest req;
  req.method = method == SaveMethod::Put ? "PUT" : "DELETE";
  req.url = options_.endpoints.api_base + "/me/library";
  req.headers = {"Authorization: Bearer " + token.value(), "Content-Type: application/json"};
  boost::json::object body;
  // The id is prefixed into a track URI, placed as the only element of the "uris" array.
  body["uris"] = boost::json::array{boost::json::string("spotify:track:" + std::string(track_id))};
  req.body = boost::json::serialize(body);
  auto response = client_.perform(req);
  if (!response) return WebApiError::http(response.error());
  // Unlike the GETs, a 429 here comes back as a plain Api error.
  if (!is_success(response->status)) return WebApiError::api(response->status, response->body);
  return Done{};
}

}  // namespace quavermix::daemon::webapi
