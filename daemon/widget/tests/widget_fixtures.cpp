/*
 * Builds test inputs for the widget at run time: PNG files written through libpng in any colour
 * type, depth and interlacing, solid RGBA images, pixel reads from a 540-wide BGRA canvas, and a
 * private console tree. FakeConsole's constructor points every SystemPaths entry into one
 * temporary folder and creates only its tmp folder; install() then creates the skin folder and
 * writes a registration file and layout for tests that need a console with the widget already set
 * up. The registration's cmd and canvasv are built from the same helpers the tests compare
 * against.
 */
#include "daemon/widget/tests/widget_fixtures.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>

namespace quavermix::daemon::testing {

namespace fs = std::filesystem;

void write_png(const fs::path& path, int colour_type, std::uint32_t width, std::uint32_t height,
               const std::vector<std::uint8_t>& samples, int bit_depth, bool interlaced, bool trns) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f) << path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng jumps back here on any write error; the struct is freed and the file closed before FAIL
  // ends the test function.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    FAIL() << "libpng could not write " << path;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, bit_depth, colour_type,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[2] = {{10, 20, 30}, {200, 100, 50}};
    png_set_PLTE(png, info, palette, 2);
  }
  if (trns) {
    png_color_16 key{};
    // The key is taken from the first pixel's samples (grey from the first byte, red, green and
    // blue from the first three), so the transparency chunk matches that pixel.
    key.gray = samples.empty() ? 0 : samples[0];
    key.red = key.gray;
    key.green = samples.size() > 1 ? samples[1] : 0;
    key.blue = samples.size() > 2 ? samples[2] : 0;
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  // The row length comes from the sample count, so samples must hold whole rows; a 4-bit grey row
  // of two pixels is one byte, a 16-bit RGB one is twelve.
  const std::size_t row = samples.size() / height;
  std::vector<png_bytep> rows(height);
  // libpng takes non-const row pointers, though it only reads from them while writing.
  for (std::uint32_t r = 0; r < height; ++r) rows[r] = const_cast<png_bytep>(samples.data() + r * row);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

void write_solid_png(const fs::path& path, std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                     std::uint8_t b, std::uint8_t a) {
  std::vector<std::uint8_t> s;
  for (std::uint32_t i = 0; i < width * height; ++i) s.insert(s.end(), {r, g, b, a});
  write_png(path, PNG_COLOR_TYPE_RGBA, width, height, s);
}

std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& canvas, int x, int y) {
  // The canvas is 540 pixels wide, four bytes per pixel; at() makes an off-canvas read throw
  // std::out_of_range instead of reading past the end.
  const std::size_t i = (static_cast<std::size_t>(y) * 540 + static_cast<std::size_t>(x)) * 4;
  return {canvas.at(i), canvas.at(i + 1), canvas.at(i + 2), canvas.at(i + 3)};
}

fs::path res_dir() { return quavermix::testing::source_dir() / "res"; }

// Each path mirrors its absolute console location beneath the temporary root.
FakeConsole::FakeConsole() {
  paths_.osd_widgets = dir_.path() / "usr/trimui/osd/widgets";
  paths_.osd_layout = dir_.path() / "usr/trimui/osd/osdlayout.json";
  paths_.widget_canvas_dir = dir_.path() / "tmp/quavermix_widget";
  paths_.launch_script = dir_.path() / "tmp/cmd_to_run.sh";
  paths_.hide_osd_marker = dir_.path() / "tmp/hide_osdd";
  paths_.proc = dir_.path() / "proc";
  fs::create_directories(dir_.path() / "tmp");
}

// Registration lives under app_quavermix, while skins are looked up under app_music.
fs::path FakeConsole::registration() const { return paths_.osd_widgets / "app_quavermix" / "config.json"; }
std::string FakeConsole::expected_cmd() const { return paths_.widget_canvas_dir.string() + "/widget_cmd"; }
std::string FakeConsole::expected_canvas() const { return paths_.widget_canvas_dir.string() + "/vfb_osd"; }
fs::path FakeConsole::skin_dir() const { return paths_.osd_widgets / "app_music" / "skin"; }

void FakeConsole::write_registration(const std::string& text) const {
  fs::create_directories(registration().parent_path());
  std::ofstream(registration(), std::ios::binary) << text;
}

void FakeConsole::write_layout(const std::string& text) const {
  fs::create_directories(paths_.osd_layout.parent_path());
  std::ofstream(paths_.osd_layout, std::ios::binary) << text;
}

// The layout lists our package and not the stock player, as an installed layout would.
void FakeConsole::install() {
  fs::create_directories(skin_dir());
  write_registration("{\"name\": \"Quavermix\", \"cmd\": \"" + expected_cmd() + "\", \"canvasv\": \"" +
                     expected_canvas() + "\"}");
  write_layout(R"({"widgetlist": [{"package": "com.trimui.osd.app.clock"}, {"package": "com.quavermix.osd.app.player"}]})");
}

}  // namespace quavermix::daemon::testing
