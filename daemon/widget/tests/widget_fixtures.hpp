// Test material for the widget, made at test time: PNG files in every colour type, JPEG
// covers, canvas pixel reads and a private OSD installation (registration file and layout).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "daemon/base/system_paths.hpp"
#include "testing/support/jpeg_fixture.hpp"
#include "testing/support/process.hpp"

namespace quavermix::daemon::testing {

// `samples` as the PNG holds them for `colour_type` (PNG_COLOR_TYPE_*), 8 bits unless given.
// A palette image gets a two-entry palette; `trns` adds a transparency chunk.
void write_png(const std::filesystem::path& path, int colour_type, std::uint32_t width, std::uint32_t height,
               const std::vector<std::uint8_t>& samples, int bit_depth = 8, bool interlaced = false,
               bool trns = false);
// A w x h RGBA PNG of one colour.
void write_solid_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height, std::uint8_t r,
                     std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);

using quavermix::testing::make_jpeg;

// Canvas bytes blue, green, red, alpha of (x, y).
std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& canvas, int x, int y);
inline std::array<std::uint8_t, 4> bgra(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  return {b, g, r, a};
}

// The fonts folder of the source tree's resources.
std::filesystem::path res_dir();

// A private console: the OSD tree and the canvas folder inside one temporary folder.
class FakeConsole {
 public:
  FakeConsole();
  const SystemPaths& paths() const { return paths_; }
  SystemPaths& paths() { return paths_; }
  const std::filesystem::path& root() const { return dir_.path(); }

  // The registration file with the right `cmd` and `canvasv`, and a layout listing the widget.
  void install();
  std::filesystem::path registration() const;
  std::string expected_cmd() const;
  std::string expected_canvas() const;
  void write_registration(const std::string& text) const;
  void write_layout(const std::string& text) const;
  std::filesystem::path skin_dir() const;

 private:
  quavermix::testing::TempDir dir_;
  SystemPaths paths_;
};

}  // namespace quavermix::daemon::testing
