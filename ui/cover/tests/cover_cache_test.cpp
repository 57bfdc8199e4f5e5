// The tile cover cache: first in, first out at 60 URLs; results for evicted URLs are dropped.
#include <gtest/gtest.h>

#include <string>

#include "ui/cover/cover_cache.hpp"

namespace quavermix::ui {
namespace {

Thumbnail thumb(std::uint32_t colour) { return Thumbnail{1, 1, {colour}}; }

TEST(CoverCache, EvictsTheOldestBeyondSixty) {
  CoverCache c;
  for (int i = 0; i <= 60; ++i) c.insert_pending("u" + std::to_string(i));
  EXPECT_EQ(c.size(), 60u);
  EXPECT_FALSE(c.contains("u0"));
  c.store("u0", thumb(1));  // decoded after eviction: dropped
  EXPECT_FALSE(c.contains("u0"));
  c.store("u1", thumb(2));
  ASSERT_TRUE(c.get("u1"));
  EXPECT_EQ(c.get("u1")->pixels[0], 2u);
  c.insert_pending("u61");  // looking u1 up did not make it younger
  EXPECT_FALSE(c.contains("u1"));
}

TEST(CoverCache, FailAndForget) {
  CoverCache c;
  c.insert_pending("a");
  c.insert_pending("b");
  c.insert_pending("c");
  c.store("a", std::nullopt);
  c.fail("b");
  EXPECT_TRUE(std::holds_alternative<CoverFailed>(*c.entry("a")));
  EXPECT_TRUE(std::holds_alternative<CoverFailed>(*c.entry("b")));
  EXPECT_EQ(c.get("a"), nullptr);
  c.forget_pending("a");  // only pending entries are forgotten
  c.forget_pending("c");
  EXPECT_TRUE(c.contains("a"));
  EXPECT_FALSE(c.contains("c"));
  c.fail("zzz");  // unknown: nothing
  EXPECT_EQ(c.size(), 2u);
  // A forgotten URL leaves the order too: 59 more fit before "a" goes.
  for (int i = 0; i < 58; ++i) c.insert_pending("n" + std::to_string(i));
  EXPECT_TRUE(c.contains("a"));
  c.insert_pending("last");
  EXPECT_FALSE(c.contains("a"));
}

}  // namespace
}  // namespace quavermix::ui
