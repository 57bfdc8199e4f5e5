// quavermixd-local in a private mount namespace, its Web API a local HTTPS server: browse
// requests answered through the socket with a stored login, and without one; a shutdown that
// waits for no server; browses of clients that went; a rotated login written at shutdown, also
// while further signals come.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "daemon/base/runtime.hpp"
#include "testing/https-server/https_server.hpp"
#include "testing/support/eventually.hpp"
#include "testing/support/process.hpp"
#include "testing/support/unix_client.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Process;
using testing::ScriptedAnswer;
using testing::TempDir;
using testing::UnixClient;

class WebApiLocal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::in_sandbox()) GTEST_SKIP() << "needs testing/sandbox";
    testing::write_file(dir_.path() / "ca.pem", ca_.ca_pem);
    server_.answer("/api/token", ScriptedAnswer::json(R"({"access_token":"tok-LEAK","expires_in":3600})"));
  }
  std::unique_ptr<Process> start() {
    std::vector<std::string> args{(testing::build_dir() / "daemon" / "quavermixd-local").string(), "--no-spawn",
                                  "--ws-port", "1"};
    return std::make_unique<Process>(
        args, dir_.path(),
        // Every level logged, so the secret checks see debug and trace lines too.
        std::vector<std::string>{"QUAVERMIX_LOG=trace", "QUAVERMIX_LOG_STYLE=never", "no_proxy=127.0.0.1",
                                 "NO_PROXY=127.0.0.1",
                                 "QUAVERMIX_TEST_API_BASE=" + server_.origin() + "/v1",
                                 "QUAVERMIX_TEST_TOKEN_URL=" + server_.origin() + "/api/token",
                                 "QUAVERMIX_TEST_CA_FILE=" + (dir_.path() / "ca.pem").string()});
  }
  // Starts a daemon holding a rotated login it could not save; the file can be written again.
  void start_with_unsaved_login(std::unique_ptr<Process>& d);
  testing::TestCa ca_ = testing::TestCa::make();
  testing::HttpsServer server_{ca_};
  TempDir dir_;
};

TEST_F(WebApiLocal, BrowseThroughTheSocket) {
  testing::write_file(dir_.path() / "cache" / "webapi.json",
                      R"({"client_id":"cid-LEAK","refresh_token":"rt-LEAK"})");
  server_.answer("/v1/me/tracks", ScriptedAnswer::json(
                                      R"({"items":[{"track":{"id":"t1","uri":"spotify:track:t1","name":"Bài","artists":[{"name":"A"}]}}],"total":7})"));
  server_.answer("/v1/me/library", ScriptedAnswer{200, {}, ""});
  auto d = start();
  UnixClient c("/tmp/quavermix.sock");
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(c.read_until("\"type\":\"state\""));
  EXPECT_TRUE(d->wait_for_stderr("Web API: cache/webapi.json found, browsing enabled"));

  ASSERT_TRUE(c.write(R"({"cmd":"browse","id":7,"kind":{"kind":"saved_tracks","offset":2,"limit":1}})" "\n"));
  EXPECT_EQ(c.read_until("\"type\":\"browse\""),
            R"({"type":"browse","id":7,"result":{"kind":"page","items":[{"id":"t1","uri":"spotify:track:t1","name":"Bài","subtitle":"A","cover_url":null}],"total":7,"offset":2,"next_cursor":null}})");
  auto req = server_.requests_to("/v1/me/tracks").at(0);
  EXPECT_EQ(req.query, "limit=1&offset=2");
  EXPECT_EQ(req.header("Authorization"), "Bearer tok-LEAK");

  ASSERT_TRUE(c.write(R"({"cmd":"browse","id":8,"kind":{"kind":"like","track_id":"t1"}})" "\n"));
  EXPECT_EQ(c.read_until("\"type\":\"browse\""), R"({"type":"browse","id":8,"result":{"kind":"ok"}})");
  ASSERT_TRUE(c.write(R"({"cmd":"browse","id":9,"kind":{"kind":"album_tracks","album_id":"gone","offset":0,"limit":5}})" "\n"));
  EXPECT_EQ(c.read_until("\"type\":\"browse\""),
            R"({"type":"browse","id":9,"result":{"kind":"error","message":"api returned 404: no answer scripted"}})");
  // Secrets stay out of the log, at every level.
  for (const char* secret : {"LEAK", "Bearer"}) EXPECT_EQ(d->stderr_text().find(secret), std::string::npos) << secret;
  d->signal(SIGTERM);
  EXPECT_EQ(d->wait(), 0);
}

TEST_F(WebApiLocal, WithoutAValidLoginBrowsingIsOff) {
  testing::write_file(dir_.path() / "cache" / "webapi.json", "{not json");
  auto d = start();
  UnixClient c("/tmp/quavermix.sock");
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(c.read_until("\"type\":\"state\""));
  EXPECT_TRUE(d->wait_for_stderr("Web API: no cache/webapi.json, browsing disabled (playback unaffected)"));
  ASSERT_TRUE(c.write(R"({"cmd":"browse","id":1,"kind":{"kind":"home","refresh":false}})" "\n"));
  EXPECT_EQ(c.read_until("\"type\":\"browse\""),
            R"x({"type":"browse","id":1,"result":{"kind":"error","message":"Chưa cấu hình Web API (thiếu cache/webapi.json)"}})x");
  EXPECT_EQ(server_.total(), 0u);
  d->signal(SIGTERM);
  EXPECT_EQ(d->wait(), 0);
}

// A browse waiting on a server that trickles a byte every few seconds (the stall guard never
// fires) and a cover browse waiting on one that never answers: the daemon still ends as soon as
// its engine stop does.
TEST_F(WebApiLocal, ShutdownWaitsForNoServer) {
  testing::write_file(dir_.path() / "cache" / "webapi.json", R"({"client_id":"cid","refresh_token":"rt"})");
  server_.answer("/v1/me/tracks", ScriptedAnswer{200, {}, "", false, 0ms, 3000ms});
  testing::HttpsServer images;
  images.answer("/c.jpg", ScriptedAnswer{200, {}, "", true});
  auto d = start();
  UnixClient tracks("/tmp/quavermix.sock");
  ASSERT_TRUE(tracks.connected());
  ASSERT_TRUE(tracks.write(R"({"cmd":"browse","id":1,"kind":{"kind":"saved_tracks","offset":0,"limit":5}})" "\n"));
  UnixClient cover("/tmp/quavermix.sock");
  ASSERT_TRUE(cover.connected());
  ASSERT_TRUE(cover.write(R"({"cmd":"browse","id":2,"kind":{"kind":"cover","url":")" + images.origin() +
                          "/c.jpg\"}}\n"));
  testing::eventually([&] { return server_.count("/v1/me/tracks") > 0 && images.count("/c.jpg") > 0; }, 60s);
  ASSERT_EQ(server_.count("/v1/me/tracks"), 1u) << d->stderr_text();
  ASSERT_EQ(images.count("/c.jpg"), 1u) << d->stderr_text();

  const auto signalled = std::chrono::steady_clock::now();
  d->signal(SIGTERM);
  // The engine stop alone takes 2 s; the old shutdown waited on the browses for ever (the
  // cover's stall guard alone is 30 s), so a loaded machine's slower exit still tells them apart.
  auto status = d->wait(20s);
  const auto took = std::chrono::steady_clock::now() - signalled;
  ASSERT_TRUE(status) << "still running 20 s after SIGTERM\n" << d->stderr_text();
  EXPECT_EQ(*status, 0) << d->stderr_text();
  EXPECT_LT(took, 20s);
  EXPECT_TRUE(d->wait_for_stderr("shutting down"));
  EXPECT_FALSE(fs::exists("/tmp/quavermix.sock"));
}

std::size_t open_descriptors(pid_t pid) {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

// Clients that ask for a list and go while the server trickles it (the stall guard never
// fires): more of them than there are browse threads, so some browses wait for a thread.
// A cover already cached is still answered, every browse of the clients that went ends or is
// dropped unsent, so a new client is answered, and their descriptors are closed.
TEST_F(WebApiLocal, BrowsesOfClientsThatWentCostNothing) {
  constexpr std::size_t kBrowseThreads = Runtime::kBrowseThreads;
  constexpr std::size_t kClients = kBrowseThreads + 8;
  testing::write_file(dir_.path() / "cache" / "webapi.json", R"({"client_id":"cid","refresh_token":"rt"})");
  server_.answer("/v1/me/playlists", ScriptedAnswer{200, {}, "", false, 0ms, 1000ms});
  server_.answer("/v1/me/tracks", ScriptedAnswer::json(R"({"items":[],"total":0})"));
  testing::HttpsServer images;
  images.answer("/c.jpg", ScriptedAnswer{200, {}, "jpeg bytes"});
  const std::string cover_line =
      R"({"cmd":"browse","id":2,"kind":{"kind":"cover","url":")" + images.origin() + "/c.jpg\"}}\n";
  auto d = start();
  UnixClient first("/tmp/quavermix.sock");
  ASSERT_TRUE(first.connected());
  ASSERT_TRUE(first.write(cover_line));
  auto downloaded = first.read_until("\"type\":\"browse\"", 60s);
  ASSERT_TRUE(downloaded) << d->stderr_text();
  ASSERT_NE(downloaded->find("\"kind\":\"cover\""), std::string::npos) << *downloaded;
  const std::size_t baseline = open_descriptors(d->pid());

  std::vector<std::unique_ptr<UnixClient>> leaving;
  for (std::size_t i = 0; i < kClients; ++i) {
    leaving.push_back(std::make_unique<UnixClient>("/tmp/quavermix.sock"));
    ASSERT_TRUE(leaving.back()->connected());
    // The offset tells the server's records which client a request is of.
    ASSERT_TRUE(leaving.back()->write(R"({"cmd":"browse","id":1,"kind":{"kind":"playlists","offset":)" +
                                      std::to_string(i) + R"(,"limit":50}})" "\n"));
  }
  ASSERT_TRUE(testing::eventually([&] { return server_.count("/v1/me/playlists") == kBrowseThreads; }, 60s))
      << server_.count("/v1/me/playlists") << " lists asked for\n" << d->stderr_text();

  // Every browse thread waits on the server: the cached cover needs none.
  ASSERT_TRUE(first.write(cover_line));
  auto cached = first.read_until("\"type\":\"browse\"", 60s);
  ASSERT_TRUE(cached) << "a cached cover waited for a browse thread";
  EXPECT_EQ(*cached, *downloaded);
  EXPECT_EQ(images.count("/c.jpg"), 1u);

  // The clients whose browses wait for a thread go first: were one still there when a thread
  // came free, its browse would rightly be sent.
  std::vector<bool> under_way(kClients, false);
  for (const auto& r : server_.requests_to("/v1/me/playlists")) {
    auto at = r.query.find("offset=");
    ASSERT_NE(at, std::string::npos) << r.query;
    under_way.at(std::stoul(r.query.substr(at + 7))) = true;
  }
  for (bool first_pass : {true, false})
    for (std::size_t i = 0; i < kClients; ++i)
      if (under_way[i] != first_pass) leaving[i]->close();
  UnixClient next("/tmp/quavermix.sock");
  ASSERT_TRUE(next.connected());
  ASSERT_TRUE(next.write(R"({"cmd":"browse","id":3,"kind":{"kind":"saved_tracks","offset":0,"limit":5}})" "\n"));
  auto answer = next.read_until("\"type\":\"browse\"", 60s);
  ASSERT_TRUE(answer) << "the browses of the clients that went still hold every thread\n" << d->stderr_text();
  EXPECT_NE(answer->find("\"kind\":\"page\""), std::string::npos) << *answer;
  // The browses that waited for a thread were dropped before they asked the server.
  EXPECT_EQ(server_.count("/v1/me/playlists"), kBrowseThreads);
  // The clients' sockets and the aborted transfers' connections are closed. What may remain:
  // `next`, a kept connection to the server, and the HTTP client's idle connection caches (at
  // most 8, each with the two ends of its wake-up). Were the clients' sockets or the transfers
  // held, over 70 more would be open.
  constexpr std::size_t kIdleCaches = 8;
  EXPECT_TRUE(testing::eventually([&] { return open_descriptors(d->pid()) <= baseline + 2 * kIdleCaches + 4; }, 60s))
      << open_descriptors(d->pid()) << " descriptors open, " << baseline << " before the clients came";
  d->signal(SIGTERM);
  EXPECT_EQ(d->wait(30s), 0) << d->stderr_text();
}

const std::string kRotatedLogin =
    "{\n  \"client_id\": \"cid\",\n  \"refresh_token\": \"rt-new\",\n  \"scope\": \"\",\n  \"obtained_at\": 0\n}";

// The service rotates the refresh token while the login file cannot be replaced.
void WebApiLocal::start_with_unsaved_login(std::unique_ptr<Process>& d) {
  const fs::path login = dir_.path() / "cache" / "webapi.json";
  testing::write_file(login, R"({"client_id":"cid","refresh_token":"rt"})");
  server_.answer("/api/token",
                 ScriptedAnswer::json(R"({"access_token":"tok","expires_in":3600,"refresh_token":"rt-new"})"));
  d = start();
  UnixClient c("/tmp/quavermix.sock");
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(d->wait_for_stderr("browsing enabled"));
  // Read once at start-up; a folder in its place makes the rename over it fail.
  fs::remove(login);
  fs::create_directories(login / "x");
  ASSERT_TRUE(c.write(R"({"cmd":"browse","id":1,"kind":{"kind":"saved_tracks","offset":0,"limit":5}})" "\n"));
  auto reply = c.read_until("\"type\":\"browse\"", 30s);
  ASSERT_TRUE(reply);
  EXPECT_NE(reply->find("\"message\":\"io: "), std::string::npos) << *reply;
  EXPECT_TRUE(d->wait_for_stderr("cannot save the login file: "));
  fs::remove_all(login);
}

// The daemon writes the newest login when it shuts down.
TEST_F(WebApiLocal, RotatedLoginIsWrittenAtShutdown) {
  std::unique_ptr<Process> d;
  ASSERT_NO_FATAL_FAILURE(start_with_unsaved_login(d));
  d->signal(SIGTERM);
  EXPECT_EQ(d->wait(30s), 0) << d->stderr_text();
  EXPECT_EQ(testing::read_file(dir_.path() / "cache" / "webapi.json"), kRotatedLogin);
}

// SIGTERM and SIGINT every millisecond from the first SIGTERM until the daemon has gone: none
// ends it early or changes its status, through the socket's removal, the runtime's end, the
// login's save and the exit.
TEST_F(WebApiLocal, FurtherSignalsChangeNothingAtShutdown) {
  std::unique_ptr<Process> d;
  ASSERT_NO_FATAL_FAILURE(start_with_unsaved_login(d));
  d->signal(SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  int sent = 0, after_socket = 0;
  // running() reaps it, so no signal can reach a reused pid.
  while (d->running() && std::chrono::steady_clock::now() < deadline) {
    const bool socket_gone = !fs::exists("/tmp/quavermix.sock");
    d->signal(++sent % 2 ? SIGINT : SIGTERM);
    if (socket_gone) ++after_socket;
    std::this_thread::sleep_for(1ms);
  }
  auto status = d->wait(0ms);
  ASSERT_TRUE(status) << "still running 60 s after SIGTERM\n" << d->stderr_text();
  EXPECT_EQ(*status, 0) << sent << " further signals, " << after_socket << " after the socket went\n"
                        << d->stderr_text();
  EXPECT_EQ(testing::read_file(dir_.path() / "cache" / "webapi.json"), kRotatedLogin)
      << after_socket << " signals after the socket went";
}

}  // namespace
}  // namespace quavermix::daemon
