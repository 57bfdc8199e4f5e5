// Cover decoding and scaling: JPEG files made at test time (baseline, progressive, odd sizes,
// broken ones), the crop-and-scale arithmetic at exact pixels, and the decoding threads.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/unique_fd.hpp"
#include "ui/app/cover_loader.hpp"
#include "ui/cover/cover_threads.hpp"
#include "ui/cover/crop_scale.hpp"
#include "ui/cover/jpeg_file.hpp"
#include "testing/support/jpeg_fixture.hpp"
#include "testing/support/process.hpp"

namespace quavermix::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quavermix::testing::make_jpeg;
using quavermix::testing::TempDir;

// Four flat quadrants: red, green, blue, white (the right and bottom halves get the extra pixel).
std::vector<std::uint8_t> quadrants(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> rgb;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const bool right = x >= w / 2, bottom = y >= h / 2;
      if (!right && !bottom) rgb.insert(rgb.end(), {250, 10, 10});
      else if (right && !bottom) rgb.insert(rgb.end(), {10, 250, 10});
      else if (!right) rgb.insert(rgb.end(), {10, 10, 250});
      else rgb.insert(rgb.end(), {250, 250, 250});
    }
  return rgb;
}

bool near(const std::uint8_t* p, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto close = [](int a, int e) { return a >= e - 6 && a <= e + 6; };
  return close(p[0], r) && close(p[1], g) && close(p[2], b);
}

class CoverFiles : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir.path() / name;
    testing::write_file(p, bytes);
    return p.string();
  }
  TempDir dir;
};

TEST_F(CoverFiles, DecodesBaselineAndProgressiveOfAnySize) {
  struct Case {
    std::uint32_t w, h;
    bool progressive;
  };
  for (const Case c : {Case{1, 1, false}, Case{1, 1, true}, Case{33, 17, false}, Case{33, 17, true},
                       Case{640, 480, true}, Case{7, 300, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.progressive ? " progressive" : ""));
    const auto img = decode_jpeg_file(write("c.jpg", make_jpeg(c.w, c.h, quadrants(c.w, c.h), false, c.progressive)));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, c.w);
    EXPECT_EQ(img->height, c.h);
    ASSERT_EQ(img->rgb.size(), std::size_t{c.w} * c.h * 3);
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return &img->rgb[(std::size_t{y} * c.w + x) * 3]; };
    if (c.w > 1) {
      EXPECT_TRUE(near(at(0, 0), 250, 10, 10));
      EXPECT_TRUE(near(at(c.w - 1, 0), 10, 250, 10));
      EXPECT_TRUE(near(at(0, c.h - 1), 10, 10, 250));
    }
    EXPECT_TRUE(near(at(c.w - 1, c.h - 1), 250, 250, 250));
  }
  // A greyscale JPEG still gives three bytes a pixel.
  const auto grey = decode_jpeg_file(write("g.jpg", make_jpeg(3, 2, std::vector<std::uint8_t>(6, 128), true)));
  ASSERT_TRUE(grey);
  ASSERT_EQ(grey->rgb.size(), 18u);
  EXPECT_TRUE(near(grey->rgb.data() + 15, 128, 128, 128));
}

// A copy of `jpeg` whose frame header announces w x h.
std::string announce(std::string jpeg, std::uint16_t w, std::uint16_t h) {
  for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
    const auto m = static_cast<unsigned char>(jpeg[i + 1]);
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
      jpeg[i + 5] = static_cast<char>(h >> 8), jpeg[i + 6] = static_cast<char>(h & 0xFF);
      jpeg[i + 7] = static_cast<char>(w >> 8), jpeg[i + 8] = static_cast<char>(w & 0xFF);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

// `jpeg` with 30 stray bytes (none of them 0xFF) inserted at `at`.
std::string with_stray_bytes(std::string jpeg, std::size_t at) {
  return jpeg.insert(at, std::string(30, 'x'));
}

// Whether TurboJPEG decodes `jpeg` with a warning, to show a fixture is not a clean file.
bool decoder_warns(const std::string& jpeg) {
  tjhandle tj = tjInitDecompress();
  auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
  int w = 0, h = 0, sub = 0, space = 0;
  bool warned = tjDecompressHeader3(tj, data, jpeg.size(), &w, &h, &sub, &space) != 0;
  if (w > 0 && h > 0) {
    std::vector<unsigned char> rgb(std::size_t(w) * std::size_t(h) * 3);
    warned = tjDecompress2(tj, data, jpeg.size(), rgb.data(), w, 0, h, TJPF_RGB, 0) != 0 &&
             tjGetErrorCode(tj) == TJERR_WARNING;
  }
  tjDestroy(tj);
  return warned;
}

std::size_t start_of_scan(const std::string& jpeg) {
  const std::size_t at = jpeg.find("\xFF\xDA");
  EXPECT_NE(at, std::string::npos);
  return at;
}

// `jpeg` claiming JFIF revision 3.01, which the decoder warns about and decodes all the same.
std::string with_jfif_revision_3(std::string jpeg) {
  EXPECT_EQ(jpeg.substr(6, 5), std::string("JFIF\0", 5));
  jpeg[11] = 3;
  return jpeg;
}

// The decoder only warns about stray bytes before a marker or an unknown JFIF revision: the
// picture is whole and shown.
TEST_F(CoverFiles, WarningsAboutWholeDataStillGiveThePicture) {
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    const std::string good = make_jpeg(64, 48, quadrants(64, 48), false, progressive);
    const auto want = decode_jpeg_file(write("good.jpg", good));
    ASSERT_TRUE(want);
    const std::pair<const char*, std::string> cases[] = {
        {"stray bytes before the end marker", with_stray_bytes(good, good.size() - 2)},
        {"stray bytes before the scan", with_stray_bytes(good, start_of_scan(good))},
        {"JFIF revision 3.01", with_jfif_revision_3(good)},
    };
    for (const auto& [what, flawed] : cases) {
      SCOPED_TRACE(what);
      EXPECT_TRUE(decoder_warns(flawed));
      const auto r = decode_jpeg_rgb(flawed);
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_TRUE(r->rgb == want->rgb);
      const auto img = decode_jpeg_file(write("flawed.jpg", flawed));
      ASSERT_TRUE(img);
      EXPECT_EQ(img->width, 64u);
      EXPECT_EQ(img->height, 48u);
      EXPECT_TRUE(img->rgb == want->rgb);
    }
  }
}

TEST_F(CoverFiles, RefusesWhatIsNoCover) {
  const std::string good = make_jpeg(64, 64, quadrants(64, 64));
  ASSERT_TRUE(decode_jpeg_file(write("good.jpg", good)));
  const std::string progressive = make_jpeg(64, 64, quadrants(64, 64), false, true);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"truncated progressive", progressive.substr(0, progressive.size() * 2 / 3)},
      // The first warning is about the stray bytes; the data running out comes after it.
      {"stray bytes, then truncated", [&] {
         const std::string s = with_stray_bytes(good, start_of_scan(good));
         return s.substr(0, s.size() * 3 / 4);
       }()},
      {"all but the end marker", good.substr(0, good.size() - 2)},
      // The end marker is there, but the scan's data runs out before the last rows.
      {"scan data cut short", good.substr(0, good.size() - 52) + good.substr(good.size() - 2)},
      {"truncated progressive with stray bytes", [&] {
         const std::string s = with_stray_bytes(progressive, start_of_scan(progressive));
         return s.substr(0, s.size() - 40);
       }()},
      {"an error page", "<html><body>404 Not Found</body></html>"},
      {"empty", ""},
      {"only the start marker", "\xFF\xD8\xFF"},
  };
  for (const auto& c : cases) EXPECT_FALSE(decode_jpeg_file(write("bad.jpg", c.bytes))) << c.what;
  EXPECT_FALSE(decode_jpeg_file((dir.path() / "missing.jpg").string()));
}

TEST(JpegLimits, HugeHeadersAreRefusedBeforeDecoding) {
  const std::string small = make_jpeg(16, 16, quadrants(16, 16));
  struct Case {
    std::uint16_t w, h;
    bool too_large;
  };
  // 36 megapixels at most, 16384 on a side at most.
  for (const Case c : {Case{6000, 6001, true}, Case{16000, 16000, true}, Case{16385, 1, true}, Case{1, 16385, true},
                       Case{6000, 6000, false}, Case{16384, 1, false}}) {
    const auto r = decode_jpeg_rgb(announce(small, c.w, c.h));
    ASSERT_FALSE(r.ok()) << c.w << "x" << c.h;  // the data is still a 16 x 16 picture's
    const bool refused = r.error().rfind("JPEG image too large", 0) == 0;
    EXPECT_EQ(refused, c.too_large) << c.w << "x" << c.h << ": " << r.error();
  }
  EXPECT_TRUE(jpeg_size_acceptable(6000, 6000));
  EXPECT_FALSE(jpeg_size_acceptable(6000, 6001));
  EXPECT_FALSE(jpeg_size_acceptable(0, 5));
}

// r = x mod 256, g = y mod 256, b = 7: a block's mean shows which pixels it took.
std::vector<std::uint8_t> ramp(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> rgb;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7});
  return rgb;
}

struct Rgb {
  std::uint32_t r, g, b;
};
Rgb unpack(std::uint32_t p, PixelFormat f) {
  return {p >> f.red_shift & 0xFF, p >> f.green_shift & 0xFF, p >> f.blue_shift & 0xFF};
}

TEST(CropScale, BlocksAtExactPixels) {
  struct Probe {
    std::uint32_t k, i;  // output column and row
    std::uint32_t r, g;  // mean source x and y (mod 256), truncated
  };
  struct Case {
    const char* what;
    std::uint32_t w, h, n;
    std::vector<Probe> probes;
  };
  const std::vector<Case> cases = {
      // Centred 480 square from x = 80; blocks 3 or 4 wide: [80,83) [83,86) ... [92,96) ... [556,560).
      {"640x480 to 150", 640, 480, 150, {{0, 0, 81, 1}, {1, 1, 84, 4}, {4, 4, 93, 13}, {149, 149, 557 - 512 + 0, 477}}},
      // Enlargement: blocks of one pixel, repeated.
      {"100x100 to 150", 100, 100, 150, {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 1, 1}, {149, 149, 99, 99}}},
      // Reduction: blocks 2 or 3 wide.
      {"100x100 to 48", 100, 100, 48, {{0, 0, 0, 0}, {1, 1, 2, 2}, {47, 47, 98, 98}}},
      // Odd remainder: the extra column is on the right (ox = 1 of 3 spare columns).
      {"7x4 to 4", 7, 4, 4, {{0, 0, 1, 0}, {3, 3, 4, 3}}},
      // Portrait: the square starts at y = 1 of 3 spare rows.
      {"4x7 to 2", 4, 7, 2, {{0, 0, 0, 1}, {1, 1, 2, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto rgb = ramp(c.w, c.h);
    const Thumbnail t = crop_scale_square(rgb.data(), c.w, c.h, c.n, kFormatRgb);
    ASSERT_EQ(t.width, c.n);
    ASSERT_EQ(t.height, c.n);
    ASSERT_EQ(t.pixels.size(), std::size_t{c.n} * c.n);
    for (const auto& p : c.probes) {
      const std::uint32_t px = t.pixels[std::size_t{p.i} * c.n + p.k];
      EXPECT_EQ(px >> 24, 0xFFu);
      const Rgb v = unpack(px, kFormatRgb);
      EXPECT_EQ(v.r, p.r % 256) << "column " << p.k;
      EXPECT_EQ(v.g, p.g % 256) << "row " << p.i;
      EXPECT_EQ(v.b, 7u);
    }
  }
}

TEST(CropScale, OnePixelGivesAUniformThumbnailInEitherFormat) {
  const std::uint8_t rgb[3] = {0x12, 0x34, 0x56};
  for (const PixelFormat f : {kFormatRgb, kFormatBgr}) {
    const Thumbnail t = crop_scale_square(rgb, 1, 1, 48, f);
    ASSERT_EQ(t.pixels.size(), 48u * 48u);
    for (const std::uint32_t p : t.pixels) ASSERT_EQ(p, f.pack(0x12, 0x34, 0x56));
  }
  EXPECT_EQ(crop_scale_square(rgb, 1, 1, 1, kFormatBgr).pixels.at(0), 0xFF563412u);
}

TEST_F(CoverFiles, NowPlayingThreadSendsBothSizesOrTheFailure) {
  const std::string good = write("np.jpg", make_jpeg(300, 200, quadrants(300, 200), false, true));
  const std::string bad = write("bad.jpg", "not a jpeg");
  auto [tx, rx] = make_channel<NowPlayingCover>();
  std::ostringstream warnings;
  now_playing_cover_thread(good, kFormatRgb, tx, warnings);
  now_playing_cover_thread(bad, kFormatRgb, tx, warnings);
  EXPECT_EQ(warnings.str(), "cover: cannot decode " + bad + "\n");

  auto first = rx.try_recv();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->path, good);
  ASSERT_TRUE(first->thumbnails);
  const auto img = decode_jpeg_file(good);
  ASSERT_TRUE(img);
  EXPECT_EQ(first->thumbnails->first.pixels,
            crop_scale_square(img->rgb.data(), 300, 200, 380, kFormatRgb).pixels);
  EXPECT_EQ(first->thumbnails->second.pixels,
            crop_scale_square(img->rgb.data(), 300, 200, 48, kFormatRgb).pixels);
  EXPECT_EQ(first->thumbnails->second.width, 48u);
  // The 200 square starts at x = 50: the 48 thumbnail's corners are red, green, blue, white.
  const auto& small = first->thumbnails->second.pixels;
  const Rgb top_left = unpack(small[0], kFormatRgb), bottom_right = unpack(small[47 * 48 + 47], kFormatRgb);
  EXPECT_TRUE(top_left.r > 200 && top_left.g < 40 && top_left.b < 40);
  EXPECT_TRUE(bottom_right.r > 200 && bottom_right.g > 200 && bottom_right.b > 200);

  auto second = rx.try_recv();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->path, bad);
  EXPECT_FALSE(second->thumbnails);
}

TEST_F(CoverFiles, TileThreadIsSilentAboutFailures) {
  const std::string good = write("t.jpg", make_jpeg(150, 150, quadrants(150, 150)));
  auto [tx, rx] = make_channel<TileCover>();
  tile_cover_thread(good, "https://img/1", kFormatBgr, tx);
  tile_cover_thread(write("x.jpg", "<html>"), "https://img/2", kFormatBgr, tx);
  auto a = rx.try_recv();
  ASSERT_TRUE(a && a->thumbnail);
  EXPECT_EQ(a->url, "https://img/1");
  EXPECT_EQ(a->thumbnail->width, 150u);
  EXPECT_TRUE(unpack(a->thumbnail->pixels[0], kFormatBgr).r > 200);
  auto b = rx.try_recv();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->url, "https://img/2");
  EXPECT_FALSE(b->thumbnail);
}

// The write end of `fifo`, once something has it open for reading; none when nothing does by
// `until`.
UniqueFd open_writer(const fs::path& fifo, std::chrono::steady_clock::time_point until) {
  for (;;) {
    UniqueFd fd(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd || errno != ENXIO || std::chrono::steady_clock::now() >= until) return fd;
    std::this_thread::sleep_for(5ms);
  }
}

void feed(UniqueFd fd, const std::string& bytes) {
  if (!fd) return;
  ::fcntl(fd.get(), F_SETFL, 0);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0);
    done += static_cast<std::size_t>(n);
  }
}

// The cover files are named pipes: opening one for reading waits until the test writes to it.
// So the decode calls must return while nothing was written, and both pipes must be opened for
// reading at the same time, each by a thread of its own.
TEST_F(CoverFiles, LoaderDecodesOnItsOwnThreads) {
  std::ostringstream warnings;
  ThreadCoverLoader loader(kFormatRgb, warnings);
  const fs::path np = dir.path() / "np.jpg", tile = dir.path() / "tile.jpg";
  ASSERT_EQ(::mkfifo(np.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(tile.c_str(), 0600), 0);
  auto asked = std::async(std::launch::async, [&] {
    loader.decode_now_playing(np.string());
    loader.decode_tile(tile.string(), "u");
  });
  EXPECT_EQ(asked.wait_for(30s), std::future_status::ready) << "the decode calls waited for their files";
  UniqueFd np_in = open_writer(np, std::chrono::steady_clock::now() + 30s);
  UniqueFd tile_in = open_writer(tile, std::chrono::steady_clock::now() + 30s);
  EXPECT_TRUE(np_in && tile_in) << "the two covers were not read at the same time";

  const std::string jpeg = make_jpeg(40, 40, quadrants(40, 40));
  feed(std::move(np_in), jpeg);
  // A loader that read them in turn only now opens the second one.
  if (!tile_in) tile_in = open_writer(tile, std::chrono::steady_clock::now() + 30s);
  feed(std::move(tile_in), jpeg);
  asked.wait();

  std::vector<NowPlayingCover> got_np;
  std::vector<TileCover> tiles;
  const auto end = std::chrono::steady_clock::now() + 30s;
  while ((got_np.empty() || tiles.empty()) && std::chrono::steady_clock::now() < end) {
    loader.take_now_playing(got_np);
    loader.take_tiles(tiles);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(got_np.size(), 1u);
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_EQ(got_np[0].path, np.string());
  ASSERT_TRUE(got_np[0].thumbnails);
  EXPECT_EQ(got_np[0].thumbnails->first.width, 380u);
  EXPECT_EQ(tiles[0].url, "u");
  ASSERT_TRUE(tiles[0].thumbnail);
  EXPECT_EQ(tiles[0].thumbnail->width, 150u);
  EXPECT_EQ(warnings.str(), "");
}

}  // namespace
}  // namespace quavermix::ui
