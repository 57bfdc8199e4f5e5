// quavermixd-local in the sandbox with the fake engine, a plain HTTP image host and a local
// HTTPS Web API: a newly playing track gets its cover file and its missing artists and duration
// in the State, and the cover browse kind works on a connection without any login.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "daemon/home/sha1_hex.hpp"
#include "ipc/codec.hpp"
#include "testing/fake-engine/fake_engine.hpp"
#include "testing/https-server/https_server.hpp"
#include "testing/support/process.hpp"
#include "testing/support/unix_client.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quavermix::testing::FakeEngine;
using quavermix::testing::HttpsServer;
using quavermix::testing::Process;
using quavermix::testing::ScriptedAnswer;
using quavermix::testing::TempDir;
using quavermix::testing::UnixClient;

// How long any step may take on a loaded machine (a sanitized daemon starts slowly there).
constexpr auto kBound = 60s;

class CoversSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::in_sandbox()) GTEST_SKIP() << "needs testing/sandbox";
    testing::write_file(dir_.path() / "ca.pem", ca_.ca_pem);
    api_.answer("/api/token", ScriptedAnswer::json(R"({"access_token":"tok","expires_in":3600})"));
    engine_.emplace(FakeEngine::Options{});
  }
  void start() {
    daemon_ = std::make_unique<Process>(
        std::vector<std::string>{(testing::build_dir() / "daemon" / "quavermixd-local").string(), "--no-spawn",
                                 "--ws-port", std::to_string(engine_->port())},
        dir_.path(),
        std::vector<std::string>{"QUAVERMIX_LOG_STYLE=never", "no_proxy=127.0.0.1", "NO_PROXY=127.0.0.1",
                                 "QUAVERMIX_TEST_API_BASE=" + api_.origin() + "/v1",
                                 "QUAVERMIX_TEST_TOKEN_URL=" + api_.origin() + "/api/token",
                                 "QUAVERMIX_TEST_CA_FILE=" + (dir_.path() / "ca.pem").string()});
    ui_.emplace("/tmp/quavermix.sock", kBound);
    ASSERT_TRUE(ui_->connected());
    ASSERT_TRUE(engine_->wait_received(2, kBound));
  }
  std::optional<ipc::State> wait_state(const std::function<bool(const ipc::State&)>& pred) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < deadline) {
      auto line = ui_->read_line(std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now()));
      if (!line) break;
      auto msg = ipc::read_server_msg(*line);
      if (!msg) continue;
      if (auto* s = std::get_if<ipc::State>(&msg->value); s && pred(*s)) return *s;
    }
    return std::nullopt;
  }

  testing::TestCa ca_ = testing::TestCa::make();
  HttpsServer api_{ca_};
  HttpsServer images_;  // plain HTTP
  TempDir dir_;
  std::optional<FakeEngine> engine_;
  std::unique_ptr<Process> daemon_;
  std::optional<UnixClient> ui_;
};

TEST_F(CoversSystem, NewTrackGetsItsCoverAndDetails) {
  testing::write_file(dir_.path() / "cache" / "webapi.json", R"({"client_id":"cid","refresh_token":"rt"})");
  images_.answer("/large.jpg", ScriptedAnswer{200, {{"Content-Type", "image/jpeg"}}, "LARGE-COVER"});
  api_.answer("/v1/tracks/t1",
              ScriptedAnswer::json(R"({"artists":[{"name":"Mỹ Tâm"},{"name":"B"}],"duration_ms":123000})"));
  start();
  engine_->send(R"({"type":"auth_state","logged_in":true,"is_active":true,"device_name":"Console"})");
  // The engine names the track but neither its artists nor its duration.
  engine_->send(R"({"type":"track_changed","item":{"uri":"spotify:track:t1","decorations":{"identity":{"name":"T"},)"
                R"("visual_identity":{"cover":[{"size":"small","url":")" + images_.origin() +
                R"(/small.jpg"},{"size":"large","url":")" + images_.origin() + R"(/large.jpg"}]}}}})");
  const std::string cover = "cache/covers/" + sha1_hex("spotify:track:t1") + ".jpg";
  auto s = wait_state([&](const ipc::State& st) {
    return st.track && st.track->cover_path == cover && st.track->artists == "Mỹ Tâm, B" &&
           st.track->duration_ms == 123000;
  });
  ASSERT_TRUE(s) << daemon_->stderr_text();
  EXPECT_EQ(testing::read_file(dir_.path() / cover), "LARGE-COVER");
  EXPECT_EQ(images_.count("/large.jpg"), 1u);
  EXPECT_EQ(images_.count("/small.jpg"), 0u);
  EXPECT_EQ(api_.count("/v1/tracks/t1"), 1u);

  // The same track again, with its cover URL: it keeps its cover path from the first state on,
  // and neither the image nor the track's details are asked for again.
  engine_->send(R"({"type":"track_changed","item":{"uri":"spotify:track:t1","decorations":{"identity":{"name":"T2"},)"
                R"("visual_identity":{"cover":[{"size":"large","url":")" + images_.origin() + R"(/large.jpg"}]}}}})");
  s = wait_state([&](const ipc::State& st) { return st.track && st.track->title == "T2"; });
  ASSERT_TRUE(s) << daemon_->stderr_text();
  EXPECT_EQ(s->track->cover_path, cover);
  // The next track's job is started after any job the repeated event started (the loop starts
  // them in event order, the pool takes them in turn): once its details are in, such a job has
  // long been running, and by the daemon's exit it has asked.
  api_.answer("/v1/tracks/t2", ScriptedAnswer::json(R"({"artists":[{"name":"C"}],"duration_ms":5000})"));
  engine_->send(R"({"type":"track_changed","item":{"uri":"spotify:track:t2","decorations":{"identity":{"name":"U"}}}})");
  ASSERT_TRUE(wait_state([&](const ipc::State& st) {
    return st.track && st.track->uri == "spotify:track:t2" && st.track->artists == "C";
  })) << daemon_->stderr_text();
  EXPECT_EQ(api_.count("/v1/tracks/t2"), 1u);
  EXPECT_EQ(api_.count("/v1/tracks/t1"), 1u);
  daemon_->signal(SIGTERM);
  EXPECT_EQ(daemon_->wait(kBound), 0);
  EXPECT_EQ(images_.count("/large.jpg"), 1u);
  EXPECT_EQ(api_.count("/v1/tracks/t1"), 1u);
}

TEST_F(CoversSystem, CoverKindWithoutALoginAndAFailedJob) {
  images_.answer("/tile.jpg", ScriptedAnswer{200, {}, "TILE"});
  images_.answer("/gone.jpg", ScriptedAnswer{404, {}, "<html>gone</html>"});
  start();
  ASSERT_TRUE(daemon_->wait_for_stderr("browsing disabled", kBound));
  const std::string url = images_.origin() + "/tile.jpg";
  ASSERT_TRUE(ui_->write(R"({"cmd":"browse","id":4,"kind":{"kind":"cover","url":")" + url + "\"}}\n"));
  EXPECT_EQ(ui_->read_until("\"type\":\"browse\"", kBound),
            R"({"type":"browse","id":4,"result":{"kind":"cover","url":")" + url + R"(","path":"cache/covers/)" +
                sha1_hex(url) + R"(.jpg"}})");
  EXPECT_EQ(testing::read_file(dir_.path() / "cache" / "covers" / (sha1_hex(url) + ".jpg")), "TILE");

  // The now-playing job meets an error page: one warning, no cover file, no cover path.
  engine_->send(R"({"type":"track_changed","item":{"uri":"spotify:track:t9","decorations":{"identity":{"name":"N"},)"
                R"("visual_identity":{"cover":[{"size":"large","url":")" + images_.origin() + R"(/gone.jpg"}]}}}})");
  EXPECT_TRUE(daemon_->wait_for_stderr("cover download: HTTP 404", kBound));
  EXPECT_FALSE(fs::exists(dir_.path() / "cache" / "covers" / (sha1_hex("spotify:track:t9") + ".jpg")));
  daemon_->signal(SIGTERM);
  EXPECT_EQ(daemon_->wait(kBound), 0);
}

}  // namespace
}  // namespace quavermix::daemon
