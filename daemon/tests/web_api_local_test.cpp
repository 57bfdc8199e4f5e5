// quavermixd-local in a private mount namespace, its Web API a local HTTPS server: browse
// requests answered through the socket with a stored login, and without one; a shutdown that
// waits for no server; a rotated login written at shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

// The service rotates the refresh token while the login file cannot be replaced: the daemon
// writes the newest login when it shuts down.
TEST_F(WebApiLocal, RotatedLoginIsWrittenAtShutdown) {
  const fs::path login = dir_.path() / "cache" / "webapi.json";
  testing::write_file(login, R"({"client_id":"cid","refresh_token":"rt"})");
  server_.answer("/api/token",
                 ScriptedAnswer::json(R"({"access_token":"tok","expires_in":3600,"refresh_token":"rt-new"})"));
  auto d = start();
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
  d->signal(SIGTERM);
  EXPECT_EQ(d->wait(30s), 0) << d->stderr_text();
  EXPECT_EQ(testing::read_file(login),
            "{\n  \"client_id\": \"cid\",\n  \"refresh_token\": \"rt-new\",\n  \"scope\": \"\",\n"
            "  \"obtained_at\": 0\n}");
}

}  // namespace
}  // namespace quavermix::daemon
