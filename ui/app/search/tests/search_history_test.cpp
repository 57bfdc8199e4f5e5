// The recent-searches file: reading, the newest-first list, and the atomic rewrite.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ui/platform/tests/temp_dir.hpp"
#include "ui/app/search/search_history.hpp"
#include "testing/support/file_size_limit.hpp"

namespace quavermix::ui {
namespace {

using Lines = std::vector<std::string>;

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using testing::TempDir;

TEST(SearchHistory, Parse) {
  struct Case {
    std::string text;
    Lines want;
  } cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\ntwo\n", {"one", "two"}},
      {"a\r\n\r\nb\n\n  \nc", {"a", "b", "  ", "c"}},  // blank lines skipped, lines not trimmed
      {"1\n2\r\n3\n\n4\n5\n6\n7\n8\n9\n10\n11\n12", {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"x\r\r\ny", {"x\r", "y"}},  // one "\r" is removed, not all
      {"tiếng việt\nok", {"tiếng việt", "ok"}},
      {"bad \xff byte\nok", {}},  // not UTF-8: nothing
  };
  for (const auto& c : cases) EXPECT_EQ(parse_search_history(c.text), c.want) << c.text;
}

TEST(SearchHistory, PushMovesToFrontAndKeepsEight) {
  struct Case {
    Lines before;
    std::string query;
    Lines want;
  } cases[] = {
      {{}, "a", {"a"}},
      {{"a", "b", "c"}, "b", {"b", "a", "c"}},
      {{"a", "b"}, "a", {"a", "b"}},
      {{"1", "2", "3", "4", "5", "6", "7", "8"}, "9", {"9", "1", "2", "3", "4", "5", "6", "7"}},
  };
  for (auto& c : cases) {
    push_search_history(c.before, c.query);
    EXPECT_EQ(c.before, c.want) << c.query;
  }
}

TEST(SearchHistory, SaveCreatesFolderAndWritesWithoutFinalNewline) {
  TempDir dir;
  const auto file = dir.path() / "cache" / "search_history.txt";
  ASSERT_TRUE(save_search_history(file, {"mới", "old"}).ok());
  EXPECT_EQ(slurp(file), "mới\nold");
  EXPECT_EQ(load_search_history(file), (Lines{"mới", "old"}));
  ASSERT_TRUE(save_search_history(file, {"x"}).ok());
  EXPECT_EQ(slurp(file), "x");
  // Only the file itself remains: the temporary was renamed over it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST(SearchHistory, SaveFailureKeepsOldFileAndLeavesNoTemporary) {
  TempDir dir;
  const auto file = dir.path() / "search_history.txt";
  ASSERT_TRUE(save_search_history(file, {"kept"}).ok());
  // A directory in the way of the rename: the write fails and the old file stays.
  std::filesystem::create_directory(dir.path() / "blocked");
  const auto blocked = dir.path() / "blocked" / "search_history.txt";
  std::filesystem::create_directory(blocked);
  std::filesystem::create_directory(blocked / "child");
  EXPECT_FALSE(save_search_history(blocked, {"new"}).ok());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "blocked" / "search_history.txt.tmp"));
  // A write cut short on the file that holds "kept": it still reads "kept".
  {
    quavermix::testing::FileSizeLimit limit(1024);
    EXPECT_FALSE(save_search_history(file, {std::string(4000, 'n')}).ok());
  }
  EXPECT_EQ(slurp(file), "kept");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // the file and blocked/
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "search_history.txt.tmp"));
}

TEST(SearchHistory, LoadMissingFileIsEmpty) {
  TempDir dir;
  EXPECT_TRUE(load_search_history(dir.path() / "none.txt").empty());
}

}  // namespace
}  // namespace quavermix::ui
