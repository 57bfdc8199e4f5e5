// The lenient item readers of the home feed.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "daemon/webapi/json_items.hpp"
#include "daemon/webapi/typed_items.hpp"

namespace quavermix::daemon::webapi {
namespace {

namespace json = boost::json;

// The first image whose width is 300 or nearest to it wins, and the earlier of a tie: 290 and 310
// are both 10 away, so "a". An entry without a numeric width, listed first, is chosen over a later
// exact 300. A non-string url on the nearest entry gives no URL even when a usable one follows.
TEST(HomeFeedItems, ImageNearestThreeHundred) {
  struct Case {
    const char* images;
    std::optional<std::string> url;
  } cases[] = {
      {R"([{"width":640,"url":"a"},{"width":300,"url":"b"},{"width":64,"url":"c"}])", "b"},
      {R"([{"url":"first"},{"width":300,"url":"b"}])", "first"},
      {R"([{"width":290,"url":"a"},{"width":310,"url":"b"}])", "a"},
      {R"([{"width":"300","url":"text width"},{"width":300,"url":"b"}])", "text width"},
      {R"([{"width":300,"url":5},{"width":301,"url":"b"}])", std::nullopt},
      {R"([])", std::nullopt},
      {R"({"url":"x"})", std::nullopt},
  };
  for (const auto& c : cases) {
    json::value v = json::parse(c.images);
    EXPECT_EQ(best_image_url(&v), c.url) << c.images;
  }
  // A null pointer gives no URL as well.
  EXPECT_EQ(best_image_url(nullptr), std::nullopt);
}

// A null id, a missing uri or a non-object input gives no item. Other fields bend: a non-string
// name becomes empty, and non-string artist names are dropped while the rest are joined as "A, B".
TEST(HomeFeedItems, ReadersSkipWhatLacksIdOrUri) {
  auto item = [](auto reader, const char* text) { return reader(json::parse(text)); };
  EXPECT_EQ(item(item_from_track, R"({"id":null,"uri":"u","name":"n"})"), std::nullopt);
  EXPECT_EQ(item(item_from_track, R"({"id":"i","name":"n"})"), std::nullopt);
  EXPECT_EQ(item(item_from_track, R"([1])"), std::nullopt);
  EXPECT_EQ(item(item_from_track, R"({"id":"i","uri":"u","name":7,"artists":[{"name":"A"},{"name":1},{"name":"B"}],
                                     "album":{"images":[{"width":64,"url":"s"}]}})"),
            (ipc::BrowseItem{"i", "u", "", "A, B", "s"}));
  EXPECT_EQ(item(item_from_album, R"({"id":"i","uri":"u","name":"n","artists":{},"images":[{"url":"c"}]})"),
            (ipc::BrowseItem{"i", "u", "n", "", "c"}));
  // An artist gets a fixed subtitle and no image.
  EXPECT_EQ(item(item_from_artist, R"({"id":"i","uri":"u","name":"n"})"), (ipc::BrowseItem{"i", "u", "n", "Nghệ sĩ", {}}));
  EXPECT_EQ(item(item_from_playlist, R"({"id":"i","uri":"u","name":"n","owner":{"display_name":"Ann"}})")->subtitle, "Ann");
  // A null display_name leaves the subtitle empty rather than dropping the item.
  EXPECT_EQ(item(item_from_playlist, R"({"id":"i","uri":"u","name":"n","owner":{"display_name":null}})")->subtitle, "");
}

// The smallest width wins, the first of equals. An image without a width loses to 64, yet, listed
// first, wins over a width of 4294967295. An empty list gives none.
TEST(BrowseItems, SmallestImage) {
  EXPECT_EQ(smallest_image({{640, "a"}, {300, "b"}, {64, "c"}, {std::nullopt, "d"}}), "c");
  EXPECT_EQ(smallest_image({{64, "a"}, {64, "b"}}), "a");
  EXPECT_EQ(smallest_image({{std::nullopt, "a"}, {4294967295u, "b"}}), "a");
  EXPECT_EQ(smallest_image({}), std::nullopt);
}

}  // namespace
}  // namespace quavermix::daemon::webapi
