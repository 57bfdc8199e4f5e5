// quavermixd-local in a private mount namespace, its Web API a local HTTPS server: browse
// requests answered through the socket with a stored login, and without one.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/https-server/https_server.hpp"
#include "testing/support/process.hpp"
#include "testing/support/unix_client.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using testing::Process;
using testing::ScriptedAnswer;
using testing::TempDir;
using testing::UnixClient;

class WebApiLocal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::in_sandbox()) GTEST_SKIP() << "needs testing/sandbox";
    testing::write_file(dir_.path() / "ca.pem", ca_.ca_pem);
    server_.answer("/api/token", ScriptedAnswer::json(R"({"access_token":"tok","expires_in":3600})"));
  }
  std::unique_ptr<Process> start() {
    std::vector<std::string> args{(testing::build_dir() / "daemon" / "quavermixd-local").string(), "--no-spawn",
                                  "--ws-port", "1"};
    return std::make_unique<Process>(
        args, dir_.path(),
        std::vector<std::string>{"QUAVERMIX_LOG_STYLE=never", "no_proxy=127.0.0.1", "NO_PROXY=127.0.0.1",
                                 "QUAVERMIX_TEST_API_BASE=" + server_.origin() + "/v1",
                                 "QUAVERMIX_TEST_TOKEN_URL=" + server_.origin() + "/api/token",
                                 "QUAVERMIX_TEST_CA_FILE=" + (dir_.path() / "ca.pem").string()});
  }
  testing::TestCa ca_ = testing::TestCa::make();
  testing::HttpsServer server_{ca_};
  TempDir dir_;
};

TEST_F(WebApiLocal, BrowseThroughTheSocket) {
  testing::write_file(dir_.path() / "cache" / "webapi.json", R"({"client_id":"cid","refresh_token":"rt"})");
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
  EXPECT_EQ(req.header("Authorization"), "Bearer tok");

  ASSERT_TRUE(c.write(R"({"cmd":"browse","id":8,"kind":{"kind":"like","track_id":"t1"}})" "\n"));
  EXPECT_EQ(c.read_until("\"type\":\"browse\""), R"({"type":"browse","id":8,"result":{"kind":"ok"}})");
  ASSERT_TRUE(c.write(R"({"cmd":"browse","id":9,"kind":{"kind":"album_tracks","album_id":"gone","offset":0,"limit":5}})" "\n"));
  EXPECT_EQ(c.read_until("\"type\":\"browse\""),
            R"({"type":"browse","id":9,"result":{"kind":"error","message":"api returned 404: no answer scripted"}})");
  // Secrets stay out of the log.
  for (const char* secret : {"tok", "\"rt\"", "cid"}) EXPECT_EQ(d->stderr_text().find(secret), std::string::npos);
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

}  // namespace
}  // namespace quavermix::daemon
