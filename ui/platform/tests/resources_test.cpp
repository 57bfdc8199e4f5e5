/*
 * Tests the ordered list of resource folder candidates built from the environment value and the
 * executable's path, and the search that returns the first candidate holding a fonts directory.
 */
#include "ui/platform/resources.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "ui/platform/tests/temp_dir.hpp"

namespace quavermix::ui {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Order is the variable, then res beside and above the executable's folder, then res and
// package/res under the working directory. An empty value stays as "" for the working directory;
// invalid UTF-8 and an executable with no parent add nothing.
TEST(ResourceCandidates, InTheirOrder) {
  struct {
    std::optional<std::string> env;
    std::optional<std::filesystem::path> exe;
    Paths want;
  } cases[] = {
      {"/srv/res", "/opt/q/bin/quavermix-ui",
       {"/srv/res", "/opt/q/bin/../res", "/opt/q/bin/res", "res", "package/res"}},
      {"", std::nullopt, {"", "res", "package/res"}},                      // empty: the working directory
      {std::string("/r\xff"), std::nullopt, {"res", "package/res"}},       // not valid UTF-8
      {std::nullopt, "quavermix-ui", {"res", "package/res"}},              // no parent folder
      {std::nullopt, std::nullopt, {"res", "package/res"}},
  };
  for (const auto& c : cases) EXPECT_EQ(resource_candidates(c.env, c.exe), c.want);
}

TEST(FindResourceFolder, FirstWithAFontsDirectory) {
  testing::TempDir tmp;
  std::filesystem::create_directories(tmp / "plain");
  std::filesystem::create_directories(tmp / "file");
  // A file named fonts does not count.
  std::ofstream(tmp / "file" / "fonts") << "not a folder";
  std::filesystem::create_directories(tmp / "real" / "fonts");
  std::filesystem::create_directories(tmp / "linked");
  // A symlink to a fonts directory counts, so linked wins over later.
  std::filesystem::create_directory_symlink(tmp / "real" / "fonts", tmp / "linked" / "fonts");
  std::filesystem::create_directories(tmp / "later" / "fonts");

  EXPECT_EQ(find_resource_folder({tmp / "missing", tmp / "plain", tmp / "file", tmp / "linked", tmp / "later"}),
            tmp / "linked");
  EXPECT_EQ(find_resource_folder({tmp / "plain"}), std::nullopt);

  std::filesystem::create_directories(tmp / "cwd" / "fonts");
  testing::ScopedCwd cwd(tmp / "cwd");
  // The "" candidate resolves against the working directory and is returned as "", not made
  // absolute; without it, res and package/res are absent here and nothing is found.
  EXPECT_EQ(find_resource_folder(resource_candidates("", std::nullopt)), std::filesystem::path(""));
  EXPECT_EQ(find_resource_folder(resource_candidates(std::nullopt, std::nullopt)), std::nullopt);
}

}  // namespace
}  // namespace quavermix::ui
