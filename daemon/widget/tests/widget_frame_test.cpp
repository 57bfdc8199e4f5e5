// Whole widget frames at fixed canvas bytes (blue, green, red, alpha): no track, a track with
// cover and progress, every focus position, missing skins, fonts and cover, and the write
// policy on a real canvas file.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <vector>

#include "daemon/base/log.hpp"
#include "daemon/widget/png_decode.hpp"
#include "daemon/widget/tests/widget_fixtures.hpp"
#include "daemon/widget/widget_frame.hpp"
#include "daemon/widget/widget_setup.hpp"
#include "testing/support/log_capture.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using testing::bgra;
using testing::pixel;

// Expected canvas colours, stored in canvas byte order (blue, green, red, alpha).
const auto kBg = bgra(48, 48, 48);
const auto kBar = bgra(80, 80, 80);
const auto kGreen = bgra(46, 204, 113);
const auto kTimeGrey = bgra(150, 150, 150);
const auto kWhite = bgra(255, 255, 255);
const auto kPlaceholder = bgra(70, 70, 70);

const char* const kBases[] = {"btn-sequence", "btn-cycle", "btn-single-cycle", "btn-random",       "btn-prev",
                              "btn-play",     "btn-pause", "ic-next",          "btn-add-favorite", "btn-added-favorite"};

// The colour of the test skin icon `base`-`variant`.
std::array<std::uint8_t, 4> icon_colour(int base, char variant) {
  // Red steps by 20 per base so every icon differs, and green tells the focused 'f' variant (220)
  // from the normal one (60).
  return bgra(static_cast<std::uint8_t>(20 + base * 20), variant == 'f' ? 220 : 60, 5);
}

class WidgetFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    widget_.text.font_regular = load_font(testing::res_dir(), "BeVietnamPro-Regular.ttf");
    widget_.text.font_bold = load_font(testing::res_dir(), "BeVietnamPro-Bold.ttf");
    ASSERT_TRUE(widget_.text.font_regular && widget_.text.font_bold);
    canvas_file_ = dir_.path() / "vfb_osd";
    widget_.canvas_fd = UniqueFd(::open(canvas_file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    ASSERT_TRUE(widget_.canvas_fd);
  }
  // Every frame is drawn at a fixed clock of 1,000,000 ms, so position stamps below are set
  // relative to it.
  void draw(const ipc::State& st) { draw_widget(widget_, st, 1'000'000); }
  std::vector<std::uint8_t> file_bytes() {
    std::string s = quavermix::testing::read_file(canvas_file_);
    return {s.begin(), s.end()};
  }
  // Reads the widget's in-memory canvas, not the file on disk.
  auto px(int x, int y) { return pixel(widget_.canvas, x, y); }
  // Every pixel of the box [x0, x1) x [y0, y1) equals `v`.
  bool box_is(int x0, int y0, int x1, int y1, std::array<std::uint8_t, 4> v) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (px(x, y) != v) return false;
    return true;
  }
  void make_skins() {
    fs::create_directories(dir_.path() / "skin");
    for (int b = 0; b < 10; ++b)
      for (char v : {'n', 'f'}) {
        auto c = icon_colour(b, v);
        // bgra stores blue first, so c[2], c[1], c[0] pass red, green and blue back to the PNG
        // writer.
        testing::write_solid_png(dir_.path() / "skin" / (std::string(kBases[b]) + "-" + v + ".png"), 40, 30, c[2], c[1],
                                 c[0]);
      }
    widget_.skins = load_skins(dir_.path() / "skin");
    ASSERT_EQ(widget_.skins.size(), 20u);
  }
  // The track's URI matches the liked URI used in ButtonIconsFollowThePlayerState.
  static ipc::State with_track(std::uint32_t position, std::uint32_t duration) {
    ipc::State st;
    st.track = ipc::Track{"spotify:track:abc", "Một bài hát", "Ca sĩ", "Album", duration, std::nullopt, false};
    st.position_ms = position;
    return st;
  }

  quavermix::testing::TempDir dir_;
  fs::path canvas_file_;
  HomeWidget widget_;
};

TEST(WidgetFormat, MinutesAndSeconds) {
  struct Case {
    std::uint32_t ms;
    const char* text;
  } cases[] = {{0, "00:00"}, {999, "00:00"}, {90'500, "01:30"}, {181'000, "03:01"}, {3'723'000, "62:03"},
               {4'294'967'295u, "71582:47"}};
  for (const Case& c : cases) EXPECT_EQ(format_mm_ss(c.ms), c.text) << c.ms;
}

TEST_F(WidgetFrame, NoTrackFrame) {
  draw(ipc::State{});
  EXPECT_EQ(px(0, 0), kBg);
  EXPECT_EQ(px(539, 259), kBg);
  // The bar spans x 30..509 (480 pixels) and rows 130..135.
  EXPECT_TRUE(box_is(30, 130, 510, 136, kBar));  // the empty bar
  EXPECT_EQ(px(29, 130), kBg);
  EXPECT_EQ(px(510, 135), kBg);
  EXPECT_EQ(px(30, 136), kBg);
  EXPECT_FALSE(box_is(30, 40, 510, 76, kBg));    // title
  EXPECT_FALSE(box_is(30, 84, 510, 110, kBg));   // hint
  EXPECT_FALSE(box_is(30, 160, 510, 182, kBg));  // press-A line
  EXPECT_TRUE(box_is(0, 0, 540, 38, kBg));       // nothing above the title
  // No skins: five 24 x 24 squares, none focused.
  for (int i = 0; i < 5; ++i) {
    // Each square is 24 pixels wide, centred on x 70 + 100 i and y 200.
    EXPECT_TRUE(box_is(58 + 100 * i, 188, 82 + 100 * i, 212, kTimeGrey)) << i;
    EXPECT_EQ(px(57 + 100 * i, 188), kBg);
    EXPECT_EQ(px(82 + 100 * i, 211), kBg);
  }
  EXPECT_EQ(file_bytes(), widget_.canvas);  // the first frame is always written
}

TEST_F(WidgetFrame, MessageTakesThePlaceOfTheHint) {
  draw(ipc::State{});
  const auto plain = widget_.canvas;
  ipc::State st;
  st.message = "Đã tắt nhạc";
  draw(st);
  const auto shutdown = widget_.canvas;
  // draw_final_widget_frame takes the widget in an optional, so it is moved in and moved back
  // afterwards for the rest of the test.
  std::optional<HomeWidget> on(std::move(widget_));
  draw_final_widget_frame(on);
  EXPECT_EQ(on->canvas, shutdown);
  EXPECT_EQ(file_bytes(), shutdown);
  widget_ = std::move(*on);

  st.message = "";
  draw(st);
  EXPECT_TRUE(box_is(30, 84, 510, 112, kBg));  // an empty message is an empty hint
  // Outside rows 80..119 the frame with a message and the plain frame are identical: the message
  // replaces only the hint.
  for (int y = 0; y < 260; ++y)
    for (int x = 0; x < 540; ++x)
      if (y < 80 || y >= 120) {
        ASSERT_EQ(pixel(plain, x, y), pixel(shutdown, x, y)) << x << "," << y;
      }
  EXPECT_NE(plain, shutdown);
}

TEST_F(WidgetFrame, TrackWithCoverAndProgress) {
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < 64 * 64; ++i) rgb.insert(rgb.end(), {250, 20, 20});
  const std::string jpeg = testing::make_jpeg(64, 64, rgb);
  quavermix::testing::write_file(dir_.path() / "cover.jpg", jpeg);
  const WidgetImage expected = *decode_cover_jpeg(jpeg);

  ipc::State st = with_track(90'500, 181'000);
  st.track->cover_path = (dir_.path() / "cover.jpg").string();
  draw(st);
  const std::uint8_t* c = &expected.pixels[(48 * 96 + 48) * 4];
  // The centre pixel of the drawn cover matches the decoded cover at (48, 48), showing it is
  // blitted unscaled at (26, 22).
  EXPECT_EQ(px(26 + 48, 22 + 48), bgra(c[0], c[1], c[2]));
  EXPECT_EQ(px(26, 22), kBg);  // rounded corner
  EXPECT_EQ(px(26 + 95, 22 + 95), kBg);
  // Ten pixels in along the top row the rounding no longer applies, so the cover shows there.
  EXPECT_NE(px(26 + 10, 22), kBg);
  // P = 90500 x 480 / 181000 = 240.
  EXPECT_TRUE(box_is(30, 130, 270, 136, kGreen));
  // Position 90500 of 181000 fills exactly half of the 480-pixel bar: green to x 269, grey from
  // 270.
  EXPECT_TRUE(box_is(270, 130, 510, 136, kBar));
  EXPECT_FALSE(box_is(140, 30, 510, 62, kBg));   // title
  EXPECT_FALSE(box_is(140, 66, 510, 92, kBg));   // artists
  EXPECT_FALSE(box_is(140, 96, 510, 116, kBg));  // source line
  EXPECT_FALSE(box_is(30, 146, 130, 170, kBg));  // 01:30
  // 03:01 ends at x 510.
  const std::uint32_t w = text_width(widget_.text, FontId::Regular, "03:01", 16);
  EXPECT_FALSE(box_is(510 - static_cast<int>(w), 146, 510, 170, kBg));
  // Nothing is drawn to the right of the text column's end near x 510.
  EXPECT_TRUE(box_is(512, 140, 540, 180, kBg));
  EXPECT_TRUE(box_is(140, 146, 510 - static_cast<int>(w) - 2, 170, kBg));
  EXPECT_EQ(file_bytes(), widget_.canvas);

  // Playing on: the bar grows from the position taken at the time given.
  st.playing = true;
  st.position_stamp_ms = 1'000'000 - 4'525;  // 4.525 s later: 95025 x 480 / 181000 = 252
  draw(st);
  EXPECT_TRUE(box_is(30, 130, 282, 136, kGreen));
  // 30 + 252 = 282, so green ends at x 281 and the bar resumes at 282.
  EXPECT_EQ(px(282, 130), kBar);
}

TEST_F(WidgetFrame, PlaceholderWithoutCoverAndNoProgressWithoutDuration) {
  ipc::State st = with_track(5'000, 0);
  st.track->cover_path = (dir_.path() / "missing.jpg").string();
  draw(st);
  // The placeholder is a full square: its corners are filled, unlike the rounded cover.
  EXPECT_EQ(px(26, 22), kPlaceholder);  // a plain square, no rounding
  EXPECT_EQ(px(121, 117), kPlaceholder);
  EXPECT_EQ(px(122, 117), kBg);
  // The square and its note: bold "♪" at (58, 50), size 36, in note grey.
  std::vector<std::uint8_t> ref(kCanvasBytes, 0);
  CanvasView rv(ref.data(), kCanvasBytes);
  fill_rect(rv, 26, 22, 96, 96, rgb(70, 70, 70));
  draw_text(rv, widget_.text, FontId::Bold, "♪", 36, 58, 50, rgb(160, 160, 160), 60);
  for (int y = 22; y < 118; ++y)
    for (int x = 26; x < 122; ++x) ASSERT_EQ(px(x, y), pixel(ref, x, y)) << x << "," << y;
  EXPECT_NE(ref, std::vector<std::uint8_t>(kCanvasBytes, 0));
  // With no duration nothing is green.
  EXPECT_TRUE(box_is(30, 130, 510, 136, kBar));          // duration 0: position 0, nothing green
  const auto frame = widget_.canvas;

  st.track->cover_path.reset();
  draw(st);
  // A missing cover file and no cover path at all give the same frame.
  EXPECT_EQ(widget_.canvas, frame);
  // "--:--" right-aligned at 510.
  const std::uint32_t w = text_width(widget_.text, FontId::Regular, "--:--", 16);
  EXPECT_FALSE(box_is(510 - static_cast<int>(w), 146, 510, 170, kBg));
}

TEST_F(WidgetFrame, EveryFocusPositionUsesItsFocusedIcon) {
  make_skins();
  ipc::State st = with_track(0, 1000);
  for (std::uint32_t focus = 0; focus <= 5; ++focus) {
    // focus 5 turns focus off while keeping a valid index, so every button must show its normal
    // variant.
    widget_.focused = focus < 5;  // 5: not focused at all
    widget_.focus_index = focus < 5 ? focus : 4;
    draw(st);
    const int bases[] = {0, 4, 5, 7, 8};  // sequence, prev, play, next, add-favorite
    for (std::uint32_t i = 0; i < 5; ++i) {
      const char v = focus == i ? 'f' : 'n';
      EXPECT_EQ(button_icon_name(widget_, st, i), std::string(kBases[bases[i]]) + "-" + v);
      // A 40 x 30 icon centred on (70 + 100 i, 200): columns 50..89, rows 185..214.
      const int x0 = 50 + 100 * static_cast<int>(i);
      // Box checks cover the whole 40 x 30 icon, and the pixels just left and right of it must be
      // background.
      EXPECT_TRUE(box_is(x0, 185, x0 + 40, 215, icon_colour(bases[i], v))) << focus << " " << i;
      EXPECT_EQ(px(x0 - 1, 200), kBg);
      EXPECT_EQ(px(x0 + 40, 200), kBg);
    }
  }
}

TEST_F(WidgetFrame, ButtonIconsFollowThePlayerState) {
  struct Case {
    bool shuffle;
    ipc::RepeatMode repeat;
    bool playing;
    bool liked;
    const char* order;
    const char* play;
    const char* like;
  } cases[] = {
      {false, ipc::RepeatMode::Off, false, false, "btn-sequence-n", "btn-play-n", "btn-add-favorite-n"},
      {false, ipc::RepeatMode::Context, true, true, "btn-cycle-n", "btn-pause-n", "btn-added-favorite-n"},
      {false, ipc::RepeatMode::Track, false, false, "btn-single-cycle-n", "btn-play-n", "btn-add-favorite-n"},
      {true, ipc::RepeatMode::Track, true, false, "btn-random-n", "btn-pause-n", "btn-add-favorite-n"},
  };
  for (const Case& c : cases) {
    ipc::State st = with_track(0, 1000);
    // The last case has shuffle on with repeat Track and expects the random icon, so shuffle
    // decides the order button ahead of repeat.
    st.shuffle = c.shuffle;
    st.repeat = c.repeat;
    st.playing = c.playing;
    widget_.liked_uri = c.liked ? std::optional<std::string>("spotify:track:abc") : std::string("spotify:track:other");
    EXPECT_EQ(button_icon_name(widget_, st, 0), c.order);
    EXPECT_EQ(button_icon_name(widget_, st, 2), c.play);
    EXPECT_EQ(button_icon_name(widget_, st, 4), c.like);
    EXPECT_EQ(button_icon_name(widget_, st, 1), "btn-prev-n");
    EXPECT_EQ(button_icon_name(widget_, st, 3), "ic-next-n");
  }
  widget_.liked_uri = "spotify:track:abc";
  // With no track the like button is never shown as liked, even though a liked URI is set.
  EXPECT_EQ(button_icon_name(widget_, ipc::State{}, 4), "btn-add-favorite-n");  // no track: never liked
}

TEST_F(WidgetFrame, MissingSkinsGiveSquaresAndTheFocusedOneIsWhite) {
  widget_.focused = true;
  widget_.focus_index = 3;
  draw(ipc::State{});
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(box_is(58 + 100 * i, 188, 82 + 100 * i, 212, i == 3 ? kWhite : kTimeGrey)) << i;
}

TEST_F(WidgetFrame, BackgroundImageAndMissingFonts) {
  std::vector<std::uint8_t> s;
  for (int i = 0; i < 540 * 260; ++i) s.insert(s.end(), {10, 20, 30, 128});
  testing::write_png(dir_.path() / "block4x2.png", 6 /* RGBA */, 540, 260, s);
  widget_.background = decode_png_rgba(dir_.path() / "block4x2.png");
  ASSERT_TRUE(widget_.background);
  widget_.text = WidgetText{};
  draw(ipc::State{});
  // Over the cleared canvas: (C x 128 + 127) / 255 and alpha 128.
  const std::array<std::uint8_t, 4> over_zero{15, 10, 5, 128};
  // Without fonts, no text is drawn, yet the progress bar below still is.
  EXPECT_TRUE(box_is(0, 0, 540, 130, over_zero));  // no title, hint or line without fonts
  EXPECT_TRUE(box_is(0, 136, 540, 188, over_zero));
  EXPECT_TRUE(box_is(30, 130, 510, 136, kBar));
  const auto first = widget_.canvas;
  draw(ipc::State{});
  // A second identical frame must not blend the half-transparent background twice, so each frame
  // starts from a cleared canvas.
  EXPECT_EQ(widget_.canvas, first);
}

TEST_F(WidgetFrame, WritesOnlyChangedFramesAndStopsAfterFiveFailures) {
  LogCapture log(log::widget());
  draw(ipc::State{});
  const auto frame = file_bytes();
  // The first frame writes the whole canvas, kCanvasBytes long.
  ASSERT_EQ(frame.size(), kCanvasBytes);
  // Scribble on the file: an unchanged frame must not be written again.
  quavermix::testing::write_file(canvas_file_, "x");
  // The file now differs from the frame, yet it is left alone, so the comparison is against the
  // last frame written, not the file.
  draw(ipc::State{});
  EXPECT_EQ(quavermix::testing::read_file(canvas_file_), "x");
  ipc::State st;
  st.message = "khác";
  draw(st);
  EXPECT_EQ(file_bytes(), widget_.canvas);

  // A read-only descriptor: every write fails.
  UniqueFd good = std::move(widget_.canvas_fd);
  widget_.canvas_fd = UniqueFd(::open(canvas_file_.c_str(), O_RDONLY | O_CLOEXEC));
  for (int i = 0; i < 4; ++i) {
    st.message = "lần " + std::to_string(i);
    draw(st);
  }
  // Four failed writes are counted one by one, still below the limit of five.
  EXPECT_EQ(widget_.write_failures, 4u);
  widget_.canvas_fd = std::move(good);
  st.message = "ok";
  draw(st);  // a success resets the count
  EXPECT_EQ(widget_.write_failures, 0u);
  EXPECT_EQ(file_bytes(), widget_.canvas);

  widget_.canvas_fd = UniqueFd(::open(canvas_file_.c_str(), O_RDONLY | O_CLOEXEC));
  for (int i = 0; i < 7; ++i) {
    st.message = "lỗi " + std::to_string(i);
    draw(st);
  }
  // Counting stops at five: after the fifth failure draws no longer attempt a write, so the last
  // two draws add nothing.
  EXPECT_EQ(widget_.write_failures, 5u);
  widget_.canvas_fd = UniqueFd(::open(canvas_file_.c_str(), O_RDWR | O_CLOEXEC));
  const auto before = file_bytes();
  st.message = "muộn";
  draw(st);
  // The canvas still changes in memory, but with the widget off the fresh writable descriptor is
  // never used.
  EXPECT_EQ(file_bytes(), before);  // nothing is written any more
  EXPECT_NE(widget_.canvas, before);
  const std::string text = log.text();
  std::size_t failures = 0;
  for (std::size_t at = 0; (at = text.find("warning widget: write canvas: Bad file descriptor\n", at)) != std::string::npos; ++at)
    ++failures;
  // Nine warnings: four from the first run of failures and five from the second, none after the
  // widget turned off.
  EXPECT_EQ(failures, 9u) << text;
  // find and rfind agree only when the off message is logged exactly once.
  EXPECT_EQ(text.find("widget: off, canvas keeps failing; running without the HOME widget"),
            text.rfind("widget: off, canvas keeps failing; running without the HOME widget"));
  EXPECT_TRUE(log.has("warning widget: off, canvas keeps failing; running without the HOME widget")) << text;
}

}  // namespace
}  // namespace quavermix::daemon
