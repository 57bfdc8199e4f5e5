// The Web API client against a local HTTPS server: token cache and refresh, the login file,
// authorised GETs, error mapping, liked-songs edits, redirects, a proxy's refusal, time-outs and
// verification.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "common/unique_fd.hpp"
#include "daemon/base/log.hpp"
#include "daemon/webapi/tests/web_api_fixture.hpp"
#include "testing/support/eventually.hpp"
#include "testing/support/log_capture.hpp"

namespace quavermix::daemon::webapi {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedAnswer;

class WebApiClient : public WebApiFixture {};

TEST_F(WebApiClient, TokenIsCachedUntilThirtySecondsBeforeExpiry) {
  token_answer("tok1", 100);
  auto api = open();
  ASSERT_TRUE(api);
  auto t = api->access_token();
  ASSERT_TRUE(t.ok()) << t.error().display();
  EXPECT_EQ(t.value(), "tok1");
  auto req = server.requests_to("/api/token").at(0);
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.body, "grant_type=refresh_token&refresh_token=rt-old&client_id=cid");
  EXPECT_EQ(req.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(req.header("Authorization"), std::nullopt);
  EXPECT_EQ(req.header("User-Agent"), "Quavermix/0.1");

  now += 69s;  // 31 s left: still good
  EXPECT_EQ(api->access_token().value(), "tok1");
  EXPECT_EQ(server.count("/api/token"), 1u);
  now += 1s;  // exactly 30 s left: stale
  token_answer("tok2", 100);
  EXPECT_EQ(api->access_token().value(), "tok2");
  EXPECT_EQ(server.count("/api/token"), 2u);
}

TEST_F(WebApiClient, ShortLifetimeRefreshesEveryCall) {
  token_answer("tok", 30);
  auto api = open();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(api->access_token().ok());
  EXPECT_EQ(server.count("/api/token"), 3u);
}

TEST_F(WebApiClient, HugeLifetimeIsNotStale) {
  token_answer("tok", 18446744073709551615ull);
  auto api = open();
  ASSERT_TRUE(api->access_token().ok());
  now += std::chrono::hours(24 * 365 * 100);
  ASSERT_TRUE(api->access_token().ok());
  EXPECT_EQ(server.count("/api/token"), 1u);
}

TEST_F(WebApiClient, RotatedRefreshTokenIsSavedAtomicallyWithItsMode) {
  const auto file = dir.path() / "webapi.json";
  ::chmod(file.c_str(), 0640);
  // A second name for the old file: a replacement leaves it alone, a rewrite in place shows.
  const auto old_name = dir.path() / "old-login";
  ASSERT_EQ(::link(file.c_str(), old_name.c_str()), 0);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  token_answer("tok", 10, "rt-\\\"new\\\"/é");  // JSON text rt-\"new\"/é
  auto api = open();
  ASSERT_TRUE(api->access_token().ok());
  EXPECT_EQ(testing::read_file(file),
            "{\n  \"client_id\": \"cid\",\n  \"refresh_token\": \"rt-\\\"new\\\"/é\",\n  \"scope\": \"s\",\n"
            "  \"obtained_at\": 5\n}");
  EXPECT_EQ(testing::read_file(old_name), kLogin);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_NE(st.st_ino, before.st_ino);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "webapi.json.tmp"));
  // The next refresh sends the new token.
  token_answer("tok", 10);
  ASSERT_TRUE(api->access_token().ok());
  EXPECT_EQ(server.requests_to("/api/token").at(1).body,
            "grant_type=refresh_token&refresh_token=rt-%22new%22%2F%C3%A9&client_id=cid");
}

TEST_F(WebApiClient, AnswerWithoutRefreshTokenLeavesTheFileAlone) {
  testing::write_file(dir.path() / "webapi.json", R"({"client_id":"cid","refresh_token":"rt-old"})");
  for (const char* body : {R"({"access_token":"a","expires_in":3600})",
                           R"({"access_token":"a","expires_in":3600,"refresh_token":null})"}) {
    server.answer("/api/token", ScriptedAnswer::json(body));
    auto api = open();
    ASSERT_TRUE(api->access_token().ok()) << body;
    EXPECT_EQ(testing::read_file(dir.path() / "webapi.json"), R"({"client_id":"cid","refresh_token":"rt-old"})");
  }
  // A rewrite of a file without scope and obtained_at writes both.
  token_answer("a", 3600, "rt2");
  ASSERT_TRUE(open()->access_token().ok());
  EXPECT_EQ(testing::read_file(dir.path() / "webapi.json"),
            "{\n  \"client_id\": \"cid\",\n  \"refresh_token\": \"rt2\",\n  \"scope\": \"\",\n  \"obtained_at\": 0\n}");
}

TEST_F(WebApiClient, NewLoginFileIsOwnerOnly) {
  auto api = open();
  std::filesystem::remove(dir.path() / "webapi.json");
  token_answer("tok", 10, "rt-new");
  ASSERT_TRUE(api->access_token().ok());
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "webapi.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(WebApiClient, FailedSaveIsAnIoErrorLoggedWithoutSecrets) {
  auto api = open();
  // A folder where the file should be: the rename over it fails.
  std::filesystem::remove(dir.path() / "webapi.json");
  std::filesystem::create_directory(dir.path() / "webapi.json");
  std::filesystem::create_directory(dir.path() / "webapi.json" / "x");
  token_answer("secret-access", 3600, "secret-refresh");
  // Every level, so a secret in a debug or trace line shows too.
  LogCapture logs(log::core(), spdlog::level::trace);
  auto t = api->access_token();
  ASSERT_FALSE(t.ok());
  EXPECT_TRUE(std::holds_alternative<WebApiError::Io>(t.error().value));
  EXPECT_EQ(t.error().display().rfind("io: ", 0), 0u) << t.error().display();
  std::string text = logs.text();
  EXPECT_NE(text.find("error Web API: cannot save the login file: "), std::string::npos) << text;
  for (const char* secret : {"secret", "rt-old", "cid"}) EXPECT_EQ(text.find(secret), std::string::npos) << text;
  // Nothing was cached: the next call refreshes again, with the new refresh token.
  std::filesystem::remove_all(dir.path() / "webapi.json");
  token_answer("tok2", 3600);
  EXPECT_EQ(api->access_token().value(), "tok2");
  EXPECT_EQ(server.requests_to("/api/token").back().body,
            "grant_type=refresh_token&refresh_token=secret-refresh&client_id=cid");
}

// The service has replaced the token on disk: until the new one is written, a restart would
// lose the login. It is written again at the next refresh and at shutdown.
class UnsavedLogin : public WebApiClient {
 protected:
  // A folder where the file should be: the rename over it fails.
  void block_the_file() {
    std::filesystem::remove_all(dir.path() / "webapi.json");
    std::filesystem::create_directories(dir.path() / "webapi.json" / "x");
  }
  void unblock_the_file() { std::filesystem::remove_all(dir.path() / "webapi.json"); }
  // A refresh that hands out `refresh` and cannot save it.
  void fail_to_save(WebApi& api, const char* refresh) {
    block_the_file();
    token_answer("tok", 3600, refresh);
    auto t = api.access_token();
    ASSERT_FALSE(t.ok());
    EXPECT_TRUE(std::holds_alternative<WebApiError::Io>(t.error().value)) << t.error().display();
  }
  std::string login_with(const char* refresh) {
    return std::string("{\n  \"client_id\": \"cid\",\n  \"refresh_token\": \"") + refresh +
           "\",\n  \"scope\": \"s\",\n  \"obtained_at\": 5\n}";
  }
};

TEST_F(UnsavedLogin, IsWrittenAtTheNextRefresh) {
  auto api = open();
  fail_to_save(*api, "rt-new");
  // Still failing: the refresh without a new token logs the error again and gives its token.
  token_answer("tok2", 10);
  LogCapture logs(log::core());
  EXPECT_EQ(api->access_token().value(), "tok2");
  EXPECT_NE(logs.text().find("error Web API: cannot save the login file: "), std::string::npos) << logs.text();
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "webapi.json"));
  // Writable again: the next refresh writes the newest login, once.
  unblock_the_file();
  token_answer("tok3", 10);
  EXPECT_EQ(api->access_token().value(), "tok3");
  EXPECT_EQ(testing::read_file(dir.path() / "webapi.json"), login_with("rt-new"));
  std::filesystem::remove(dir.path() / "webapi.json");
  EXPECT_EQ(api->access_token().value(), "tok3");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "webapi.json"));
  EXPECT_EQ(server.requests_to("/api/token").back().body,
            "grant_type=refresh_token&refresh_token=rt-new&client_id=cid");
}

TEST_F(UnsavedLogin, IsWrittenAtShutdown) {
  auto api = open();
  EXPECT_TRUE(api->save_unsaved_login().ok());  // nothing to write: no file is made
  std::filesystem::remove(dir.path() / "webapi.json");
  EXPECT_TRUE(api->save_unsaved_login().ok());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "webapi.json"));

  fail_to_save(*api, "rt-first");
  token_answer("tok", 3600, "rt-newest");  // saved in memory, not on disk
  EXPECT_FALSE(api->access_token().ok());
  {
    LogCapture logs(log::core());
    EXPECT_FALSE(api->save_unsaved_login().ok());
    EXPECT_NE(logs.text().find("error Web API: cannot save the login file: "), std::string::npos) << logs.text();
  }
  unblock_the_file();
  EXPECT_TRUE(api->save_unsaved_login().ok());
  EXPECT_EQ(testing::read_file(dir.path() / "webapi.json"), login_with("rt-newest"));
  std::filesystem::remove(dir.path() / "webapi.json");
  EXPECT_TRUE(api->save_unsaved_login().ok());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "webapi.json"));
}

// A browse whose client goes while it refreshes the token: the refresh, whose answer rotates the
// login, is seen through; only the browse's own request is cut.
TEST_F(WebApiClient, RefreshOutlivesTheCallerThatWent) {
  // Slow enough that the client goes while the answer is on its way.
  auto answer = ScriptedAnswer::json(R"({"access_token":"tok","expires_in":3600,"refresh_token":"rt-new"})");
  answer.delay = 3s;
  server.answer("/api/token", answer);
  api_answer("/me", "{}");
  auto api = open();
  HttpAbort gone("client gone");
  std::thread goes([&] {
    testing::eventually([&] { return server.count("/api/token") == 1; }, 30s);
    gone.abort();
  });
  auto cut = [&] {
    HttpAbort::Scope scope(&gone);
    return api->api_get("/me", {});
  }();
  goes.join();
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().display(), "http: transfer aborted: client gone");
  EXPECT_EQ(server.count("/v1/me"), 0u);
  EXPECT_NE(testing::read_file(dir.path() / "webapi.json").find("rt-new"), std::string::npos);
  // The token came and is kept for the next caller.
  ASSERT_TRUE(api->api_get("/me", {}).ok());
  EXPECT_EQ(server.count("/api/token"), 1u);
}

TEST_F(WebApiClient, FailedRefreshKeepsTheCachedToken) {
  token_answer("tok1", 100);
  auto api = open();
  ASSERT_TRUE(api->access_token().ok());
  now += 80s;
  server.answer("/api/token", ScriptedAnswer::json(R"({"error":"invalid_grant"})", 400));
  auto t = api->access_token();
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error().display(), R"(api returned 400: {"error":"invalid_grant"})");
  // The cache still holds tok1: after a successful refresh it is replaced, never cleared.
  now -= 80s;
  EXPECT_EQ(api->access_token().value(), "tok1");
}

TEST_F(WebApiClient, TokenAnswerErrors) {
  struct Case {
    ScriptedAnswer answer;
    std::string text;
  } cases[] = {
      {ScriptedAnswer::json(R"({"access_token":"a"})"), "http: missing field `expires_in`"},
      {ScriptedAnswer::json(R"({"access_token":"a","expires_in":1,"expires_in":2})"),
       "http: duplicate field `expires_in`"},
      {ScriptedAnswer::json(R"({"access_token":"a","expires_in":1} x)"), "http: "},
      {ScriptedAnswer::json(R"({"access_token":"a","expires_in":-1})"), "http: invalid type"},
      {ScriptedAnswer::json("busy", 503), "api returned 503: busy"},
  };
  auto api = open();
  for (const auto& c : cases) {
    server.answer("/api/token", c.answer);
    auto t = api->access_token();
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error().display().rfind(c.text, 0), 0u) << t.error().display();
  }
}

TEST_F(WebApiClient, GetSendsBearerAndQueryAndParsesJson) {
  token_answer("tok");
  api_answer("/me/tracks", R"({"items":[],"total":3})");
  auto api = open();
  auto v = api->api_get("/me/tracks", {{"limit", "5"}, {"q", "a b&c"}});
  ASSERT_TRUE(v.ok()) << v.error().display();
  EXPECT_EQ(v.value().at("total").as_int64(), 3);
  auto req = server.requests_to("/v1/me/tracks").at(0);
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.query, "limit=5&q=a+b%26c");
  EXPECT_EQ(req.header("Authorization"), "Bearer tok");
  EXPECT_EQ(req.header("User-Agent"), "Quavermix/0.1");
  // No query: no "?".
  ASSERT_TRUE(api->api_get("/me/tracks", {}).ok());
  EXPECT_EQ(server.requests_to("/v1/me/tracks").at(1).target, "/v1/me/tracks");
}

// An answer whose body breaks off: this many body bytes announced and never sent.
ScriptedAnswer cut_short(unsigned status, std::vector<std::pair<std::string, std::string>> headers = {}) {
  ScriptedAnswer a{status, std::move(headers), "half of the body"};
  a.missing = 50;
  return a;
}

// An answer whose chunked body does not end; the server gives up far beyond the cap.
ScriptedAnswer endless(unsigned status) {
  ScriptedAnswer a{status, {}, ""};
  a.flood = 40 << 20;
  return a;
}

TEST_F(WebApiClient, GetErrorMapping) {
  token_answer("tok");
  auto api = open();
  struct Case {
    ScriptedAnswer answer;
    std::string text;
  } cases[] = {
      {ScriptedAnswer::json("not json"), "http: syntax error"},
      {ScriptedAnswer::json("gone \xff", 404), "api returned 404: gone \xEF\xBF\xBD"},
      {ScriptedAnswer{429, {{"Retry-After", "120"}}, ""}, "rate limited, retry after 120s"},
      {ScriptedAnswer{429, {}, ""}, "rate limited, retry after 1s"},
      {ScriptedAnswer::json("", 401), "api returned 401: "},
      // An error answer keeps its status when its body breaks off; the body is unreadable.
      {cut_short(500), "api returned 500: "},
      {cut_short(403, {{"Content-Type", "application/json"}}), "api returned 403: "},
      {cut_short(429, {{"Retry-After", "7"}}), "rate limited, retry after 7s"},
      {cut_short(429), "rate limited, retry after 1s"},
      // A 2xx body that cannot be read whole stays a transport error.
      {cut_short(200), "http: transfer closed with 50 bytes remaining to read"},
      // Memory is short: a body is read up to the cap, no further.
      {endless(200), "http: response body larger than " + std::to_string(kMaxBodyBytes) + " bytes"},
  };
  for (const auto& c : cases) {
    server.answer("/v1/x", c.answer);
    auto v = api->api_get("/x", {});
    ASSERT_FALSE(v.ok()) << c.text;
    EXPECT_EQ(v.error().display(), c.text);
  }
  EXPECT_EQ(server.count("/v1/x"), std::size(cases));
  // A 401 keeps the token: no new refresh.
  EXPECT_EQ(server.count("/api/token"), 1u);

  // The liked-songs edit and the token endpoint alike.
  server.answer("/v1/me/library", cut_short(429, {{"Retry-After", "7"}}));
  EXPECT_EQ(api->save_track("t").error().display(), "api returned 429: ");
  server.answer("/api/token", cut_short(503));
  now += 2h;
  EXPECT_EQ(api->access_token().error().display(), "api returned 503: ");
}

TEST_F(WebApiClient, ProxyRefusingTheTunnelIsATransportError) {
  token_answer("tok");
  auto api = open();
  ASSERT_TRUE(api->access_token().ok());
  // From here on the server is reached through the proxy the environment names.
  testing::HttpsServer proxy;
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  ::setenv("https_proxy", proxy.origin().c_str(), 1);
  struct Direct {
    ~Direct() { ::unsetenv("https_proxy"); }
  } direct;
  const std::string tunnel = "127.0.0.1:" + std::to_string(server.port());
  struct Case {
    ScriptedAnswer refusal;
    std::string text;
  } cases[] = {
      // Not the API's rate limit or error answer: the proxy's, which no caller should read so.
      {ScriptedAnswer{429, {{"Retry-After", "3600"}}, ""}, "http: CONNECT tunnel failed, response 429"},
      {ScriptedAnswer{403, {}, ""}, "http: CONNECT tunnel failed, response 403"},
  };
  for (const auto& c : cases) {
    proxy.answer(tunnel, c.refusal);
    auto v = api->api_get("/me", {});
    ASSERT_FALSE(v.ok()) << c.text;
    EXPECT_EQ(v.error().display(), c.text);
  }
  EXPECT_EQ(proxy.count(tunnel), std::size(cases));
  EXPECT_EQ(server.count("/v1/me"), 0u);
}

TEST_F(WebApiClient, TokenErrorStopsTheGet) {
  server.answer("/api/token", ScriptedAnswer::json("no", 400));
  auto api = open();
  auto v = api->api_get("/me", {});
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error().display(), "api returned 400: no");
  EXPECT_EQ(server.count("/v1/me"), 0u);
}

TEST_F(WebApiClient, LikeAndUnlikeSendTheTrackAsJson) {
  token_answer("tok");
  server.answer("/v1/me/library", ScriptedAnswer{200, {}, "whatever, not read"});
  auto api = open();
  ASSERT_TRUE(api->save_track("abc").ok());
  ASSERT_TRUE(api->set_saved(SaveMethod::Delete, "x\"],\"y").ok());
  auto reqs = server.requests_to("/v1/me/library");
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "PUT");
  EXPECT_EQ(reqs[0].body, R"({"uris":["spotify:track:abc"]})");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(reqs[1].method, "DELETE");
  // The id cannot break out of its string.
  EXPECT_EQ(reqs[1].body, R"({"uris":["spotify:track:x\"],\"y"]})");
}

TEST_F(WebApiClient, LikeRateLimitIsAnApiError) {
  token_answer("tok");
  server.answer("/v1/me/library", ScriptedAnswer{429, {{"Retry-After", "5"}}, "slow down"});
  auto api = open();
  auto r = api->save_track("abc");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().is_status(429));
  EXPECT_EQ(r.error().display(), "api returned 429: slow down");
}

TEST_F(WebApiClient, RedirectToAnotherPortDropsTheAuthorization) {
  testing::HttpsServer other(ca);
  token_answer("tok");
  server.answer("/v1/me", ScriptedAnswer{302, {{"Location", other.origin() + "/elsewhere"}}, ""});
  other.answer("/elsewhere", ScriptedAnswer::json(R"({"display_name":"x"})"));
  auto api = open();
  auto v = api->api_get("/me", {});
  ASSERT_TRUE(v.ok()) << v.error().display();
  ASSERT_EQ(other.count("/elsewhere"), 1u);
  EXPECT_EQ(other.requests().at(0).header("Authorization"), std::nullopt);
  EXPECT_EQ(server.requests_to("/v1/me").at(0).header("Authorization"), "Bearer tok");
}

TEST_F(WebApiClient, RedirectNeverDowngradesToPlainHttp) {
  testing::HttpsServer plain;
  token_answer("tok");
  server.answer("/v1/me", ScriptedAnswer{302, {{"Location", plain.origin() + "/steal"}}, ""});
  auto api = open();
  auto v = api->api_get("/me", {});
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error().display().rfind("http: ", 0), 0u) << v.error().display();
  EXPECT_EQ(plain.total(), 0u);
}

TEST_F(WebApiClient, TooManyRedirectsFail) {
  token_answer("tok");
  server.answer("/v1/loop", ScriptedAnswer{302, {{"Location", "/v1/loop"}}, ""});
  auto v = open()->api_get("/loop", {});
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error().display().rfind("http: ", 0), 0u);
  EXPECT_EQ(server.count("/v1/loop"), 11u);
}

TEST_F(WebApiClient, StalledServerTimesOut) {
  token_answer("tok");
  server.answer("/v1/slow", ScriptedAnswer{200, {}, "", true});
  // The token's answer comes under the same guard: short, yet more than a loaded machine
  // needs for it.
  auto o = options();
  o.stall_timeout = 2s;
  auto api = open_with(o);
  auto start = std::chrono::steady_clock::now();
  auto v = api->api_get("/slow", {});
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error().display(), "http: transfer stalled: nothing received for 2 s");
  // It was the GET that stalled, after the token came.
  EXPECT_EQ(server.count("/api/token"), 1u);
  EXPECT_EQ(server.count("/v1/slow"), 1u);
  EXPECT_GE(took, 2s);
  EXPECT_LT(took, 20s);
}

TEST_F(WebApiClient, StalledTokenEndpointReleasesTheRefreshForOthers) {
  server.answer_sequence("/api/token", {ScriptedAnswer{200, {}, "", true},
                                        ScriptedAnswer::json(R"({"access_token":"t","expires_in":3600})")});
  // One guard for both refreshes: it must not cut the good answer on a loaded machine, so it
  // is waited out once.
  auto o = options();
  o.stall_timeout = 10s;
  auto api = open_with(o);
  // The first caller meets the stalled answer while holding the refresh; the second waits for it.
  ApiResult<std::string> first = WebApiError::http("not run");
  std::thread a([&] { first = api->access_token(); });
  EXPECT_TRUE(testing::eventually([&] { return server.count("/api/token") == 1; }, 30s));
  auto second = api->access_token();
  a.join();
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().display(), "http: transfer stalled: nothing received for 10 s");
  ASSERT_TRUE(second.ok()) << second.error().display();
  EXPECT_EQ(second.value(), "t");
  EXPECT_EQ(server.count("/api/token"), 2u);
}

TEST_F(WebApiClient, HandshakeThatNeverEndsHitsTheConnectTimeOut) {
  // Accepted by the kernel, never read: the TLS handshake waits for ever.
  UniqueFd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(sock.get(), 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(sock.get(), reinterpret_cast<sockaddr*>(&addr), &len);
  auto o = options();
  o.endpoints.token_url = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/api/token";
  o.connect_timeout = 300ms;
  o.stall_timeout = 10s;
  auto api = open_with(o);
  auto start = std::chrono::steady_clock::now();
  auto t = api->access_token();
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error().display().rfind("http: ", 0), 0u);
  EXPECT_NE(t.error().display().find("timeout"), std::string::npos) << t.error().display();
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 5s);
}

TEST_F(WebApiClient, ServerOfAnotherAuthorityIsRefused) {
  testing::TestCa stranger = testing::TestCa::make("Stranger CA");
  testing::HttpsServer impostor(stranger);
  impostor.answer("/api/token", ScriptedAnswer::json(R"({"access_token":"a","expires_in":3600})"));
  auto o = options();
  o.endpoints.token_url = impostor.origin() + "/api/token";
  auto api = open_with(o);
  auto t = api->access_token();
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error().display().rfind("http: ", 0), 0u) << t.error().display();
  EXPECT_NE(t.error().display().find("certificate"), std::string::npos) << t.error().display();
  EXPECT_EQ(impostor.total(), 0u);
}

TEST_F(WebApiClient, BatchUsesOneTokenAndKeepsOrder) {
  token_answer("tok", 10);
  api_answer("/a", R"({"n":1})");
  api_answer("/b", "x", 500);
  api_answer("/c", R"({"n":3})");
  auto api = open();
  auto results = api->api_get_all({{"/a", {}}, {"/b", {}}, {"/c", {{"k", "v"}}}});
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].value().at("n").as_int64(), 1);
  EXPECT_EQ(results[1].error().display(), "api returned 500: x");
  EXPECT_EQ(results[2].value().at("n").as_int64(), 3);
  EXPECT_EQ(server.count("/api/token"), 1u);
}

TEST_F(WebApiClient, OpenNeedsAReadableValidLogin) {
  std::filesystem::remove(dir.path() / "webapi.json");
  EXPECT_FALSE(WebApi::open(dir.path(), options()).ok());
  for (const char* bad : {"", "{}", R"({"client_id":"c"})", R"({"client_id":"c","refresh_token":1})",
                          R"({"client_id":"c","refresh_token":"r","client_id":"d"})",
                          R"({"client_id":"c","refresh_token":"r"} x)", R"(["c"])"}) {
    testing::write_file(dir.path() / "webapi.json", bad);
    EXPECT_FALSE(WebApi::open(dir.path(), options()).ok()) << bad;
  }
  for (const char* good : {R"({"client_id":"c","refresh_token":"r","extra":[1]} )",
                           R"(["c","r","scope",7])", R"(["c","r"])"}) {
    testing::write_file(dir.path() / "webapi.json", good);
    EXPECT_TRUE(WebApi::open(dir.path(), options()).ok()) << good;
  }
}

TEST_F(WebApiClient, NothingSecretIsLogged) {
  // Every level, so a secret in a debug or trace line shows too.
  LogCapture core(log::core(), spdlog::level::trace);
  token_answer("tok-secret", 10, "rt-secret");
  api_answer("/me", "{}");
  auto api = open();
  ASSERT_TRUE(api->api_get("/me", {}).ok());
  server.answer("/api/token", ScriptedAnswer::json("rt-old tok-secret", 400));
  now += 1h;
  EXPECT_FALSE(api->api_get("/me", {}).ok());
  std::string text = core.text();
  for (const char* secret : {"tok-secret", "rt-secret", "rt-old", "cid", "Bearer"})
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

}  // namespace
}  // namespace quavermix::daemon::webapi
