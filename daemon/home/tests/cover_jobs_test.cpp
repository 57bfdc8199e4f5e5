// The now-playing jobs on a pool of their own: the cover download job against a local HTTP
// server, the track-details job against the local Web API; each reports only its successes.
#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>
#include <boost/json/parse.hpp>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "daemon/base/log.hpp"
#include "daemon/home/cover_dir.hpp"
#include "daemon/home/cover_download_task.hpp"
#include "daemon/home/track_details.hpp"
#include "daemon/webapi/tests/web_api_fixture.hpp"
#include "testing/https-server/https_server.hpp"
#include "testing/support/log_capture.hpp"
#include "testing/support/process.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quavermix::testing::HttpsServer;
using quavermix::testing::ScriptedAnswer;
using quavermix::testing::TempDir;

// One call of the ready callback, compared field by field.
struct Ready {
  std::string uri, path;
  bool operator==(const Ready&) const = default;
};

class CoverJob : public ::testing::Test {
 protected:
  CoverJob() {
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    fs::create_directories(store.dir);
  }
  // Runs one job to its end and gives what it reported.
  std::vector<Ready> run(const std::string& uri, const std::string& image, const fs::path& file) {
    // One thread; join returns after the posted job has run, so got is complete when returned.
    boost::asio::thread_pool pool(1);
    std::vector<Ready> got;
    // ready runs on the pool thread, so each push is made under the lock.
    std::mutex mu;
    cover_download_task(pool, uri, image, file, store, [&](std::string u, std::string p) {
      std::lock_guard g(mu);
      got.push_back({std::move(u), std::move(p)});
    });
    pool.join();
    return got;
  }
  HttpsServer server;
  TempDir dir;
  // Guards far beyond any wait of a loaded machine.
  CoverStore store{dir.path() / "covers", cover_http_settings("", 30000ms, 30000ms)};
  LogCapture log{log::core()};
};

TEST_F(CoverJob, DownloadsOnceAndReportsTheFile) {
  server.answer("/c.jpg", ScriptedAnswer{200, {}, "COVER"});
  // The file is named by the track URI, not by the image URL.
  const fs::path file = cover_file_name(store.dir, "spotify:track:t");
  const std::vector<Ready> want{{"spotify:track:t", file.string()}};
  EXPECT_EQ(run("spotify:track:t", server.origin() + "/c.jpg", file), want);
  EXPECT_EQ(testing::read_file(file), "COVER");
  // The file is there: reported at once, nothing fetched.
  EXPECT_EQ(run("spotify:track:t", server.origin() + "/c.jpg", file), want);
  EXPECT_EQ(server.count("/c.jpg"), 1u);
  // Neither run logs anything.
  EXPECT_EQ(log.text(), "");
}

TEST_F(CoverJob, FailuresAreOneWarningAndNoReport) {
  server.answer("/403", ScriptedAnswer{403, {}, "denied"});
  server.answer("/ok", ScriptedAnswer{200, {}, "X"});
  struct Case {
    std::string image;
    fs::path file;
    std::string warning;  // the start of the one warning line
  };
  // A 403 and a refused connection both log as cover download, since Download and Status share
  // that word. A good body written into a missing folder logs as cover write.
  const std::vector<Case> cases = {
      {server.origin() + "/403", cover_file_name(store.dir, "a"), "warning cover download: HTTP 403\n"},
      {"http://127.0.0.1:1/x", cover_file_name(store.dir, "b"), "warning cover download: Failed to connect"},
      {server.origin() + "/ok", dir.path() / "no-such-folder" / "c.jpg",
       "warning cover write: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    const std::string before = log.text();
    EXPECT_TRUE(run("spotify:track:x", c.image, c.file).empty());
    // Only the text this case added is checked, since earlier cases' warnings stay in the capture.
    const std::string added = log.text().substr(before.size());
    EXPECT_EQ(added.rfind(c.warning, 0), 0u) << added;
    // Exactly one line per failure.
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
    // Nothing is left under the cover name, even when the body was good.
    EXPECT_FALSE(fs::exists(c.file));
  }
  // The third case targeted a path outside the covers folder, so the folder stays empty after all
  // three.
  EXPECT_TRUE(fs::is_empty(store.dir));
}

TEST(TrackDetailsAnswer, ArtistsAndDuration) {
  struct Case {
    const char* json;
    std::string artists;
    std::uint32_t duration;
  };
  // A non-array artists value gives no names, and entries without a string name are skipped. A
  // negative or fractional duration gives 0, and 4294967297 is 2^32 + 1, whose low 32 bits are 1.
  // A top-level array gives empty details.
  const std::vector<Case> cases = {
      {R"({"artists":[{"name":"A"},{"name":"B"}],"duration_ms":215000})", "A, B", 215000},
      {R"({"duration_ms":1})", "", 1},
      {R"({"artists":[{"name":"A"}]})", "A", 0},
      // Empty names are joined like any other.
      {R"({"artists":[{"name":""},{"name":"B"}]})", ", B", 0},
      {R"({"artists":[{"name":"A"},{"name":""},{"name":""}]})", "A, , ", 0},
      {R"({"artists":[{"name":""}]})", "", 0},
      {R"({"artists":{"name":"A"},"duration_ms":-5})", "", 0},
      {R"({"artists":[{"name":7},{},"C",{"name":"D"}],"duration_ms":12.5})", "D", 0},
      {R"({"artists":[],"duration_ms":4294967297})", "", 1},  // the low 32 bits
      {R"([1,2])", "", 0},
  };
  for (const auto& c : cases) {
    const TrackDetails d = track_details_from(boost::json::parse(c.json));
    EXPECT_EQ(d.artists, c.artists) << c.json;
    EXPECT_EQ(d.duration_ms, c.duration) << c.json;
  }
}

class TrackDetailsJob : public webapi::WebApiFixture {
 protected:
  struct Found {
    std::string uri, artists;
    std::uint32_t duration;
    bool operator==(const Found&) const = default;
  };
  // Runs one details job on its own one-thread pool and collects what it reported; join makes the
  // result complete.
  std::vector<Found> run(const std::string& id) {
    boost::asio::thread_pool pool(1);
    std::vector<Found> got;
    track_details_task(pool, api, "spotify:track:" + id, id, [&](std::string uri, TrackDetails d) {
      got.push_back({std::move(uri), std::move(d.artists), d.duration_ms});
    });
    pool.join();
    return got;
  }
  // Opened by the fixture, which also scripts the token and API answers used below.
  std::shared_ptr<webapi::WebApi> api = open();
  LogCapture log{log::core()};
};

TEST_F(TrackDetailsJob, AsksTheTrackAndReportsWhatItFound) {
  token_answer("tok");
  // The job asks /v1/tracks/t1 with no query and the bearer token, and joins artist names with a
  // comma and a space.
  api_answer("/tracks/t1", R"({"name":"x","artists":[{"name":"Sơn Tùng"},{"name":"B"}],"duration_ms":180000})");
  EXPECT_EQ(run("t1"), (std::vector<Found>{{"spotify:track:t1", "Sơn Tùng, B", 180000}}));
  const auto req = server.requests_to("/v1/tracks/t1").at(0);
  EXPECT_EQ(req.query, "");
  EXPECT_EQ(req.header("Authorization"), "Bearer tok");
  EXPECT_EQ(log.text(), "");
}

TEST_F(TrackDetailsJob, TheIdIsOnePathSegment) {
  token_answer("tok");
  struct Case {
    std::string id, path;  // the path asked for
  };
  // The id is percent-encoded as a single path segment: / ? = # and space are escaped, .. becomes
  // %2E%2E so it cannot climb a level, and non-ASCII goes as its UTF-8 bytes.
  const std::vector<Case> cases = {
      {"4iV5W9uYEdYUVa79Axb7Rh", "/v1/tracks/4iV5W9uYEdYUVa79Axb7Rh"},
      {"a/b?c=1", "/v1/tracks/a%2Fb%3Fc%3D1"},
      {"..", "/v1/tracks/%2E%2E"},
      {"x y#z", "/v1/tracks/x%20y%23z"},
      {"ü", "/v1/tracks/%C3%BC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    server.answer(c.path, testing::ScriptedAnswer::json(R"({"artists":[{"name":"A"}],"duration_ms":7})"));
    EXPECT_EQ(run(c.id), (std::vector<Found>{{"spotify:track:" + c.id, "A", 7}}));
    const auto asked = server.requests_to(c.path);
    ASSERT_EQ(asked.size(), 1u);
    // No query either, even for the id holding a question mark.
    EXPECT_EQ(asked[0].query, "");
  }
  EXPECT_EQ(log.text(), "");
}

TEST_F(TrackDetailsJob, ErrorIsAWarningAndNoReport) {
  token_answer("tok");
  api_answer("/tracks/gone", R"({"error":"nope"})", 404);
  EXPECT_TRUE(run("gone").empty());
  // A non-2xx answer logs one warning with the id, the status and the body, and reports nothing.
  EXPECT_EQ(log.text(), "warning track details for gone: api returned 404: {\"error\":\"nope\"}\n");
}

}  // namespace
}  // namespace quavermix::daemon
