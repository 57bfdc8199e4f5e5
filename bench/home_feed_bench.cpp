// The home feed built from local HTTPS answers: the daemon thread's CPU time per feed and the
// requests one feed makes, beside the same answer bodies parsed once with boost::json::parse.
#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <map>

#include "daemon/webapi/home_feed.hpp"
#include "testing/https-server/https_server.hpp"
#include "testing/support/process.hpp"

namespace {

namespace json = boost::json;
using namespace quavermix;
using daemon::webapi::HomeCache;
using daemon::webapi::WebApi;

// Three square sizes (640, 300 and 64), each with a URL made from the id and the width.
json::object image_list(const std::string& id) {
  json::array images;
  for (int w : {640, 300, 64}) images.push_back({{"width", w}, {"height", w}, {"url", "https://i.example/" + id + std::to_string(w)}});
  return {{"images", images}};
}
json::object artist(int i) {
  std::string id = "artist" + std::to_string(i);
  json::object a{{"id", id}, {"uri", "spotify:artist:" + id}, {"name", "Nghệ sĩ " + std::to_string(i)},
                 {"genres", json::array{"v-pop", "indie"}}, {"popularity", 50}};
  a["images"] = image_list(id)["images"];
  return a;
}
// Two artist references, i and i+1. Callers pass i%12, so the ids run from artist0 to artist12.
json::array artist_refs(int i) {
  return {json::object{{"id", "artist" + std::to_string(i)}, {"uri", "spotify:artist:artist" + std::to_string(i)},
                       {"name", "Nghệ sĩ " + std::to_string(i)}},
          json::object{{"id", "artist" + std::to_string(i + 1)}, {"uri", "spotify:artist:artist" + std::to_string(i + 1)},
                       {"name", "Nghệ sĩ " + std::to_string(i + 1)}}};
}
json::object album(int i) {
  std::string id = "album" + std::to_string(i);
  // A type of "single" when i is a multiple of 3, and the year 2010 plus i%15. For example, i=7
  // gives "album" and "2017-01-01", and i=20 gives "2015-01-01".
  json::object a{{"id", id}, {"uri", "spotify:album:" + id}, {"name", "Album " + std::to_string(i)},
                 {"album_type", i % 3 ? "album" : "single"}, {"release_date", "20" + std::to_string(10 + i % 15) + "-01-01"},
                 {"total_tracks", 10}, {"artists", artist_refs(i % 12)}};
  a["images"] = image_list(id)["images"];
  return a;
}
json::object track(int i) {
  std::string id = "track" + std::to_string(i);
  return {{"id", id}, {"uri", "spotify:track:" + id}, {"name", "Bài hát " + std::to_string(i)},
          {"duration_ms", 200000}, {"artists", artist_refs(i % 12)}, {"album", album(i)}};
}
// Serialises the array as a list body under the key "items".
std::string items(json::array a) { return json::serialize(json::object{{"items", std::move(a)}, {"total", a.size()}}); }

// Path -> body of every answer one feed needs.
std::map<std::string, std::string> answers() {
  std::map<std::string, std::string> m;
  m["/v1/me"] = R"({"display_name":"Lan","id":"lan"})";
  json::array recent, playlists, saved, followed, tops, top_artists;
  // 50 plays cycle over tracks 0 to 29 and contexts pl0 to pl19. Odd entries have the context type
  // "album".
  for (int i = 0; i < 50; ++i)
    recent.push_back({{"track", track(i % 30)}, {"played_at", "2024-01-01T00:00:00Z"},
                      {"context", {{"type", i % 2 ? "album" : "playlist"}, {"uri", "spotify:playlist:pl" + std::to_string(i % 20)}}}});
  for (int i = 0; i < 20; ++i)
    playlists.push_back({{"id", "pl" + std::to_string(i)}, {"uri", "spotify:playlist:pl" + std::to_string(i)},
                         {"name", "Danh sách " + std::to_string(i)}, {"owner", {{"display_name", "Lan"}}},
                         {"items", {{"total", 40}}}, {"images", image_list("pl")["images"]}});
  // Saved albums use ids 100 to 149, apart from the album ids that tracks embed (0 to 29 and 40 to
  // 59).
  for (int i = 0; i < 50; ++i) saved.push_back({{"added_at", "2024"}, {"album", album(100 + i)}});
  for (int i = 0; i < 20; ++i) followed.push_back(artist(20 + i));
  for (int i = 0; i < 20; ++i) tops.push_back(track(40 + i));
  // Followed artists are 20 to 39 and top artists 0 to 11, so the two sets do not overlap.
  for (int i = 0; i < 12; ++i) top_artists.push_back(artist(i));
  m["/v1/me/player/recently-played"] = items(recent);
  m["/v1/me/playlists"] = items(playlists);
  m["/v1/me/albums"] = items(saved);
  m["/v1/me/following"] = json::serialize(json::object{{"artists", {{"items", followed}, {"total", 20}}}});
  m["/v1/me/top/tracks"] = items(tops);
  m["/v1/me/top/artists"] = items(top_artists);
  // Album lists for artist0 to artist7, ten each, with ids 200+s*10+i; for example, s=7 and i=9
  // give album279.
  for (int s = 0; s < 8; ++s) {
    json::array albums;
    for (int i = 0; i < 10; ++i) albums.push_back(album(200 + s * 10 + i));
    m["/v1/artists/artist" + std::to_string(s) + "/albums"] = items(albums);
  }
  return m;
}

struct Setup {
  // ca is declared before server because server is built from it.
  testing::TestCa ca = testing::TestCa::make();
  testing::HttpsServer server{ca};
  testing::TempDir dir;
  std::shared_ptr<WebApi> api;
  HomeCache cache;

  Setup() {
    for (auto& [path, body] : answers()) server.answer(path, testing::ScriptedAnswer::json(body));
    server.answer("/api/token", testing::ScriptedAnswer::json(R"({"access_token":"t","expires_in":86400})"));
    // Written into the directory that WebApi::open is then given.
    testing::write_file(dir.path() / "webapi.json", R"({"client_id":"c","refresh_token":"r"})");
    daemon::webapi::WebApiOptions o;
    o.endpoints = {server.origin() + "/v1", server.origin() + "/api/token"};
    o.root_certificates = ca.ca_pem;
    api = WebApi::open(dir.path(), o).value();
  }
};

void BM_HomeFeedBuild(benchmark::State& st) {
  Setup s;
  // One untimed build first, and the request count is taken after it, so this warm-up is counted
  // neither in time nor in requests.
  benchmark::DoNotOptimize(daemon::webapi::home_feed(*s.api, s.cache, true));  // token and connections warm
  std::size_t before = s.server.total();
  std::size_t sections = 0;
  for (auto _ : st) {
    auto feed = daemon::webapi::home_feed(*s.api, s.cache, true);
    sections = feed.sections.size();
    benchmark::DoNotOptimize(feed);
  }
  // The server's request delta over the iterations; for example, 30 requests over 3 iterations
  // give 10.
  st.counters["requests_per_feed"] = static_cast<double>(s.server.total() - before) / static_cast<double>(st.iterations());
  // The section count from the last timed build.
  st.counters["sections"] = static_cast<double>(sections);
}
BENCHMARK(BM_HomeFeedBuild)->Unit(benchmark::kMillisecond);

void BM_HomeFeedCached(benchmark::State& st) {
  Setup s;
  // A build with true fills s.cache first. The loop then calls with false against that filled
  // cache.
  benchmark::DoNotOptimize(daemon::webapi::home_feed(*s.api, s.cache, true));
  for (auto _ : st) benchmark::DoNotOptimize(daemon::webapi::home_feed(*s.api, s.cache, false));
}
BENCHMARK(BM_HomeFeedCached)->Unit(benchmark::kMicrosecond);

// Baseline: the same bodies parsed once each.
void BM_ParseAnswersOnce(benchmark::State& st) {
  auto bodies = answers();
  std::size_t bytes = 0;
  for (auto& [path, body] : bodies) bytes += body.size();
  for (auto _ : st)
    for (auto& [path, body] : bodies) benchmark::DoNotOptimize(json::parse(body));
  // The bytes of all bodies times the iterations, since each iteration parses every body once.
  st.SetBytesProcessed(static_cast<std::int64_t>(bytes * st.iterations()));
  st.counters["answers"] = static_cast<double>(bodies.size());
}
BENCHMARK(BM_ParseAnswersOnce)->Unit(benchmark::kMillisecond);

}  // namespace
