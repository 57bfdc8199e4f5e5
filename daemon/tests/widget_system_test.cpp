// The HOME widget in the real daemon, inside the sandbox: a private /usr/trimui/osd with the
// registration file, the layout and skins made in each PNG colour type, the canvas and command
// file under the private /tmp, the fake engine recording what the buttons send, and a
// stand-in killall recording how the app is opened.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "daemon/tests/sandbox_case.hpp"
#include "daemon/widget/tests/widget_fixtures.hpp"
#include "testing/fake-engine/fake_engine.hpp"
#include "testing/https-server/https_server.hpp"
#include "testing/support/fake_tools.hpp"
#include "testing/support/process.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quavermix::testing::FakeEngine;
using quavermix::testing::Process;
using quavermix::testing::TempDir;
using testing::bgra;
using testing::pixel;

const fs::path kWidgets = "/usr/trimui/osd/widgets";
const fs::path kCanvas = "/tmp/quavermix_widget/vfb_osd";
const fs::path kCommands = "/tmp/quavermix_widget/widget_cmd";

void install_widget() {
  fs::create_directories(kWidgets / "app_quavermix");
  quavermix::testing::write_file(
      kWidgets / "app_quavermix" / "config.json",
      R"({"name":"Quavermix","cmd":"/tmp/quavermix_widget/widget_cmd","canvasv":"/tmp/quavermix_widget/vfb_osd"})");
  quavermix::testing::write_file("/usr/trimui/osd/osdlayout.json",
                                 R"({"widgetlist":[{"package":"com.quavermix.osd.app.player","x":0}]})");
  const fs::path skin = kWidgets / "app_music" / "skin";
  fs::create_directories(skin);
  std::vector<std::uint8_t> grey(24 * 24, 200), grey_alpha, rgb, rgba, index(24 * 24, 1);
  for (int i = 0; i < 24 * 24; ++i) {
    grey_alpha.insert(grey_alpha.end(), {200, 255});
    rgb.insert(rgb.end(), {10, 200, 30});
    rgba.insert(rgba.end(), {10, 20, 230, 255});
  }
  testing::write_png(skin / "btn-play-n.png", PNG_COLOR_TYPE_GRAY, 24, 24, grey);
  testing::write_png(skin / "btn-pause-n.png", PNG_COLOR_TYPE_GRAY_ALPHA, 24, 24, grey_alpha);
  testing::write_png(skin / "ic-next-f.png", PNG_COLOR_TYPE_RGB, 24, 24, rgb);
  testing::write_png(skin / "btn-prev-n.png", PNG_COLOR_TYPE_RGBA, 24, 24, rgba);
  testing::write_png(skin / "btn-sequence-n.png", PNG_COLOR_TYPE_PALETTE, 24, 24, index);  // no image
}

// Renamed into place, as a whole, like the OSD's own write.
void send_words(const std::string& words) {
  quavermix::testing::write_file("/tmp/widget_cmd.part", words);
  fs::rename("/tmp/widget_cmd.part", kCommands);
}

std::vector<std::uint8_t> canvas() {
  std::string s = quavermix::testing::read_file(kCanvas);
  return {s.begin(), s.end()};
}

template <class F>
bool wait_canvas(F&& ok, std::chrono::milliseconds limit = 10s) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    auto c = canvas();
    if (c.size() == 540u * 260 * 4 && ok(c)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

bool wait_frame(const FakeEngine& engine, const std::string& frame) {
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    auto all = engine.received();
    if (std::find(all.begin(), all.end(), frame) != all.end()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(WidgetSystem, DrawsReactsToWordsAndOpensTheApp) {
  if (!quavermix::testing::in_sandbox()) GTEST_SKIP() << "needs testing/sandbox";
  if (!daemon::testing::run_in_sandbox({"--pid"})) return;
  TempDir dir;
  quavermix::testing::FakeTools tools(dir.path(), {"killall"});
  tools.put_first_on_path();
  install_widget();
  // The launcher: without it the daemon would take the screen for a game, and open nothing.
  fs::copy_file("/bin/sleep", "/tmp/MainUI");
  Process launcher({"/tmp/MainUI", "600"});

  // A stored login and a local Web API for the like button.
  auto ca = quavermix::testing::TestCa::make();
  quavermix::testing::HttpsServer api(ca);
  api.answer("/api/token", quavermix::testing::ScriptedAnswer::json(R"({"access_token":"tok","expires_in":3600})"));
  api.answer("/v1/me/library", quavermix::testing::ScriptedAnswer{200, {}, ""});
  quavermix::testing::write_file(dir.path() / "ca.pem", ca.ca_pem);
  quavermix::testing::write_file(dir.path() / "cache" / "webapi.json", R"({"client_id":"cid","refresh_token":"rt"})");

  FakeEngine engine({});
  Process d({(quavermix::testing::build_dir() / "daemon" / "quavermixd-local").string(), "--no-spawn", "--ws-port",
             std::to_string(engine.port()), "--res-dir", (quavermix::testing::source_dir() / "res").string()},
            dir.path(),
            {"QUAVERMIX_LOG_STYLE=never", "no_proxy=127.0.0.1", "NO_PROXY=127.0.0.1",
             "QUAVERMIX_TEST_API_BASE=" + api.origin() + "/v1", "QUAVERMIX_TEST_TOKEN_URL=" + api.origin() + "/api/token",
             "QUAVERMIX_TEST_CA_FILE=" + (dir.path() / "ca.pem").string()});
  ASSERT_TRUE(d.wait_for_stderr("quavermixd::widget: widget: canvas /tmp/quavermix_widget/vfb_osd ready, 4 skin icons"))
      << d.stderr_text();
  // The no-track frame: grey background and the empty bar; the play icon of the grey skin.
  ASSERT_TRUE(wait_canvas([](const auto& c) { return pixel(c, 30, 130) == bgra(80, 80, 80); })) << d.stderr_text();
  auto c = canvas();
  EXPECT_EQ(pixel(c, 0, 0), bgra(48, 48, 48));
  EXPECT_EQ(pixel(c, 270, 200), bgra(200, 200, 200));   // btn-play-n, greyscale
  EXPECT_EQ(pixel(c, 170, 200), bgra(10, 20, 230));     // btn-prev-n, RGBA
  EXPECT_EQ(pixel(c, 70, 200), bgra(150, 150, 150));    // palette skin: a plain square
  EXPECT_EQ(pixel(c, 370, 200), bgra(150, 150, 150));   // no ic-next-n: a square

  // No track yet: A opens the app.
  send_words("key_a\n");
  ASSERT_TRUE(d.wait_for_stderr("quavermixd: widget: opening the app")) << d.stderr_text();
  for (int i = 0; i < 200 && tools.calls().empty(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(tools.calls(), (std::vector<std::string>{"killall -9 MainUI"}));
  EXPECT_EQ(quavermix::testing::read_file("/tmp/hide_osdd"), "");
  const fs::path app_dir = fs::canonical(quavermix::testing::build_dir());
  EXPECT_EQ(quavermix::testing::read_file("/tmp/cmd_to_run.sh"), "#!/bin/sh\ncd '" + app_dir.string() + "' && ./launch.sh\n");
  struct stat st {};
  ASSERT_EQ(::stat("/tmp/cmd_to_run.sh", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_TRUE(d.wait_for_stderr("quavermixd::widget: widget cmd: key_a"));

  // A playing track: the buttons reach the engine.
  ASSERT_TRUE(engine.wait_connections(1, 10s));
  engine.send(R"({"type":"auth_state","logged_in":true,"is_active":true,"device_name":"C"})");
  engine.send(R"({"type":"playback_state","status":"playing","volume":50,"position":{"position_ms":10000,"timestamp_ms":1},)"
              R"("item":{"uri":"spotify:track:t","decorations":{"identity":{"name":"T"},"playback":{"duration_ms":200000}}}})");
  ASSERT_TRUE(wait_canvas([](const auto& c) { return pixel(c, 26, 22) == bgra(70, 70, 70); })) << d.stderr_text();
  send_words("enable\nkey_a\n");
  EXPECT_TRUE(wait_frame(engine, R"({"command":"pause","type":"command"})")) << d.stderr_text();
  send_words("right\nkey_a\n");
  EXPECT_TRUE(wait_frame(engine, R"({"command":"skip_next","type":"command"})")) << d.stderr_text();
  // The focused next icon (RGB skin) is shown.
  EXPECT_TRUE(wait_canvas([](const auto& c) { return pixel(c, 370, 200) == bgra(10, 200, 30); }));
  send_words("left\nleft\nleft\nkey_a\n");
  EXPECT_TRUE(wait_frame(engine, R"({"command":"set_shuffle","enabled":true,"type":"command"})")) << d.stderr_text();
  EXPECT_EQ(tools.calls().size(), 1u);  // no second opening
  // From the play-order button, four steps right is the like button: the track is saved.
  send_words("right\nright\nright\nright\nkey_a\n");
  std::vector<quavermix::testing::RecordedRequest> saves;
  for (int i = 0; i < 500 && saves.empty(); ++i) {
    saves = api.requests_to("/v1/me/library");
    if (saves.empty()) std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(saves.size(), 1u) << d.stderr_text();
  EXPECT_EQ(saves[0].method, "PUT");
  EXPECT_EQ(saves[0].body, R"({"uris":["spotify:track:t"]})");
  EXPECT_EQ(saves[0].header("Authorization"), "Bearer tok");

  // Shutdown draws the idle frame.
  ASSERT_TRUE(wait_canvas([](const auto& c) { return pixel(c, 26, 22) == bgra(70, 70, 70); }));
  d.signal(SIGTERM);
  EXPECT_EQ(d.wait(), 0);
  c = canvas();
  EXPECT_EQ(pixel(c, 26, 22), bgra(48, 48, 48));  // no cover square any more
  EXPECT_EQ(pixel(c, 30, 130), bgra(80, 80, 80));
}

TEST(WidgetSystem, OffWithoutTheOsd) {
  if (!quavermix::testing::in_sandbox()) GTEST_SKIP() << "needs testing/sandbox";
  TempDir dir;
  Process d({(quavermix::testing::build_dir() / "daemon" / "quavermixd").string(), "--no-spawn", "--ws-port", "1"},
            dir.path(), {"QUAVERMIX_LOG_STYLE=never"});
  EXPECT_TRUE(d.wait_for_stderr("quavermixd::widget: widget: off, running without the HOME widget (no TrimUI OSD "
                                "(/usr/trimui/osd/widgets missing))"))
      << d.stderr_text();
  std::this_thread::sleep_for(600ms);
  d.signal(SIGTERM);
  EXPECT_EQ(d.wait(), 0);
  EXPECT_FALSE(fs::exists("/tmp/quavermix_widget"));
}

}  // namespace
}  // namespace quavermix::daemon
