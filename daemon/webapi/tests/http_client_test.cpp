// The HTTP client against the local HTTPS server: connections kept per caller, never shared by
// two calls at once.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "daemon/webapi/http_client.hpp"
#include "testing/https-server/https_server.hpp"

namespace quavermix::daemon::webapi {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedAnswer;

class HttpClientTest : public ::testing::Test {
 protected:
  HttpClientTest() {
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  }
  HttpClient client(std::chrono::milliseconds stall_timeout = 2000ms) {
    HttpSettings s;
    s.root_certificates = ca.ca_pem;
    s.connect_timeout = 2000ms;
    s.stall_timeout = stall_timeout;
    return HttpClient::create(std::move(s)).value();
  }
  HttpRequest get(const std::string& path) { return HttpRequest{"GET", server.origin() + path, {}, {}}; }

  testing::TestCa ca = testing::TestCa::make();
  testing::HttpsServer server{ca};
};

TEST_F(HttpClientTest, CallerInSequenceKeepsItsConnection) {
  server.answer("/a", ScriptedAnswer{200, {}, "a"});
  auto http = client();
  for (int i = 0; i < 31; ++i) {
    auto r = http.perform(get("/a"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->body, "a");
  }
  EXPECT_EQ(server.count("/a"), 31u);
  EXPECT_EQ(server.connections(), 1u);
}

TEST_F(HttpClientTest, ConcurrentCallersEachKeepAConnectionOfTheirOwn) {
  // Short answers, so the callers' calls overlap all the time: a connection cache shared by
  // calls at once hands connections between them and drops them, one handshake per request.
  constexpr int kCallers = 6;
  constexpr int kCalls = 40;
  server.answer("/a", ScriptedAnswer{200, {}, "a"});
  auto http = client();
  std::vector<std::future<int>> callers;
  std::promise<void> go;
  std::shared_future<void> started = go.get_future().share();
  for (int c = 0; c < kCallers; ++c) {
    callers.push_back(std::async(std::launch::async, [&, started] {
      started.wait();
      int ok = 0;
      for (int i = 0; i < kCalls; ++i) ok += http.perform(get("/a")).ok() ? 1 : 0;
      return ok;
    }));
  }
  go.set_value();
  for (auto& c : callers) EXPECT_EQ(c.get(), kCalls);
  EXPECT_EQ(server.count("/a"), static_cast<std::size_t>(kCallers * kCalls));
  // At most one connection per caller that ran at once.
  EXPECT_LE(server.connections(), static_cast<std::size_t>(kCallers));
}

}  // namespace
}  // namespace quavermix::daemon::webapi
