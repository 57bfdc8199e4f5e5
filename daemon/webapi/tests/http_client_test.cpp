// The HTTP client against the local HTTPS server: aborting the transfers of a daemon that shuts
// down or of a browse whose client went, connections kept per caller, never shared by two calls
// at once, and TLS sessions that new connections resume.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "daemon/webapi/http_client.hpp"
#include "testing/https-server/https_server.hpp"
#include "testing/support/eventually.hpp"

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
  // Guards far beyond any wait of a loaded machine.
  HttpClient client(std::chrono::milliseconds stall_timeout = 30s) {
    HttpSettings s;
    s.root_certificates = ca.ca_pem;
    s.connect_timeout = 30s;
    s.stall_timeout = stall_timeout;
    s.abort = abort;
    return HttpClient::create(std::move(s)).value();
  }
  HttpRequest get(const std::string& path) { return HttpRequest{"GET", server.origin() + path, {}, {}}; }

  testing::TestCa ca = testing::TestCa::make();
  testing::HttpsServer server{ca};
  std::shared_ptr<HttpAbort> abort = std::make_shared<HttpAbort>();
};

TEST_F(HttpClientTest, AbortEndsTransfersInFlightAndRefusesLaterOnes) {
  // Neither answer ever ends on its own within the test: the stall guard is far away and the
  // trickle keeps it from firing at all.
  std::optional<testing::HttpsServer> slow(std::in_place, ca);
  slow->answer("/stall", ScriptedAnswer{200, {}, "", true});
  slow->answer("/trickle", ScriptedAnswer{200, {}, "", false, 0ms, 200ms});
  server.answer("/fine", ScriptedAnswer{200, {}, "ok"});
  auto http = client(600s);
  auto on_slow = [&](const char* path) { return HttpRequest{"GET", slow->origin() + path, {}, {}}; };
  auto single = std::async(std::launch::async, [&] { return http.perform(on_slow("/stall")); });
  auto batch = std::async(std::launch::async, [&] {
    return http.perform_all({on_slow("/trickle"), on_slow("/stall")});
  });
  // Should the abort not end them, the slow server's end does, so a failure does not hang.
  struct EndSlow {
    std::optional<testing::HttpsServer>& slow;
    ~EndSlow() { slow.reset(); }
  } end_slow{slow};
  ASSERT_TRUE(testing::eventually([&] { return slow->count("/stall") == 2 && slow->count("/trickle") == 1; }, 30s));

  abort->abort();
  ASSERT_EQ(single.wait_for(20s), std::future_status::ready) << "a transfer went on after the abort";
  ASSERT_EQ(batch.wait_for(20s), std::future_status::ready) << "a batch went on after the abort";
  auto one = single.get();
  ASSERT_FALSE(one.ok());
  EXPECT_EQ(one.error(), "transfer aborted: shutting down");
  for (const auto& r : batch.get()) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "transfer aborted: shutting down");
  }

  // Later requests, also from a client made afterwards, fail before they are sent.
  for (const auto& r : {client().perform(get("/fine")), http.perform(get("/fine"))}) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "transfer aborted: shutting down");
  }
  EXPECT_EQ(server.count("/fine"), 0u);
  EXPECT_EQ(server.connections(), 0u);
}

// A browse's own abort, given to its thread by a scope, ends that thread's transfers only.
TEST_F(HttpClientTest, ScopedAbortEndsOnlyTheTransfersOfItsThread) {
  server.answer("/stall", ScriptedAnswer{200, {}, "", true});
  auto http = client(600s);
  HttpAbort gone("client gone");
  auto scoped = std::async(std::launch::async, [&] {
    HttpAbort::Scope scope(&gone);
    return http.perform(get("/stall"));
  });
  auto other = std::async(std::launch::async, [&] { return http.perform(get("/stall")); });
  ASSERT_TRUE(testing::eventually([&] { return server.count("/stall") == 2; }, 30s));

  gone.abort();
  ASSERT_EQ(scoped.wait_for(20s), std::future_status::ready) << "the scoped transfer went on";
  auto cut = scoped.get();
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error(), "transfer aborted: client gone");
  // The other thread's transfer was still under way: only the shutdown's abort ends it.
  abort->abort();
  ASSERT_EQ(other.wait_for(20s), std::future_status::ready);
  auto ended = other.get();
  ASSERT_FALSE(ended.ok());
  EXPECT_EQ(ended.error(), "transfer aborted: shutting down");
}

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

TEST_F(HttpClientTest, NewConnectionsResumeTheTlsSessionOfAnEarlierCall) {
  server.answer("/a", ScriptedAnswer{200, {}, "a"});
  server.answer("/stall", ScriptedAnswer{200, {}, "", true});
  auto http = client();
  // Whole, so the session tickets that follow the handshake have come too.
  ASSERT_TRUE(http.perform(get("/a")).ok());
  // That connection stays busy: the call below borrows a connection cache of its own. One new
  // connection only: a TLS 1.3 session resumes once, so two opened at once may not both resume.
  auto held = std::async(std::launch::async, [&] { return http.perform(get("/stall")); });
  ASSERT_TRUE(testing::eventually([&] { return server.count("/stall") == 1; }, 30s));
  auto later = http.perform(get("/a"));
  ASSERT_TRUE(later.ok()) << later.error();
  abort->abort();
  ASSERT_EQ(held.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(server.connections(), 2u);
  EXPECT_EQ(server.resumed(), 1u);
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
