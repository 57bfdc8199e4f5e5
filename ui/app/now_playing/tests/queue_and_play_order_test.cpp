// The queue overlay's rows and the play-order cycle.
#include <gtest/gtest.h>

#include "ui/app/now_playing/play_order.hpp"
#include "ui/app/now_playing/queue_view.hpp"

namespace quavermix::ui {
namespace {

using ipc::BrowseItem;
using ipc::Command;

// Covers both shuffle values for each repeat mode, so the Context and Track rows show the step
// ignores shuffle there.
TEST(PlayOrder, Cycle) {
  using R = ipc::RepeatMode;
  struct Case {
    bool shuffle;
    R repeat;
    std::vector<Command> commands;
    PlayOrder becomes;
  } cases[] = {
      {false, R::Off, {Command{Command::SetShuffle{true}}}, PlayOrder::Shuffle},
      {true, R::Off, {Command{Command::SetShuffle{false}}, Command{Command::SetRepeat{R::Context}}}, PlayOrder::RepeatAll},
      {false, R::Context, {Command{Command::SetRepeat{R::Track}}}, PlayOrder::RepeatOne},
      {true, R::Context, {Command{Command::SetRepeat{R::Track}}}, PlayOrder::RepeatOne},
      {false, R::Track, {Command{Command::SetShuffle{false}}, Command{Command::SetRepeat{R::Off}}}, PlayOrder::Off},
      {true, R::Track, {Command{Command::SetShuffle{false}}, Command{Command::SetRepeat{R::Off}}}, PlayOrder::Off},
  };
  for (const auto& c : cases) {
    const auto step = next_play_order(c.shuffle, c.repeat);
    // Streaming the inputs names the failing case, since a single loop checks all six.
    EXPECT_EQ(step.commands, c.commands) << c.shuffle << " " << int(c.repeat);
    EXPECT_EQ(step.becomes, c.becomes);
  }
}

// Derives every field from the uri, so two items built from the same uri compare equal.
BrowseItem item(const char* uri) { return {std::string("id-") + uri, uri, std::string("N") + uri, "S", std::nullopt}; }

TEST(QueueView, Rows) {
  // The daemon queue holds two entries; find_uri is never consulted while it is non-empty.
  ipc::State with_queue;
  with_queue.track = ipc::Track{"t:cur", "Cur", "Art", "", 1000, std::nullopt, false};
  with_queue.queue = {{"t:1", "One", "A1"}, {"t:2", "Two", "A2"}};
  // The copy with its queue cleared falls back to the played list, with the current track moved to
  // t:b.
  ipc::State played = with_queue;
  played.queue.clear();
  played.track->uri = "t:b";
  ipc::State no_track;
  // t:b appears twice: rows must start at its first occurrence, index 1, and keep the later copy.
  const std::vector<BrowseItem> list = {item("t:a"), item("t:b"), item("t:c"), item("t:b")};

  {
    const auto v = build_queue_view(with_queue, list);
    // Three rows: the current track, then the two queue entries. The played list passed alongside
    // is ignored.
    ASSERT_EQ(v.rows.size(), 3u);
    EXPECT_TRUE(v.from_daemon_queue);
    EXPECT_EQ(v.rows[0], (BrowseItem{"", "t:cur", "Cur", "Art", std::nullopt}));
    EXPECT_EQ(v.rows[2], (BrowseItem{"", "t:2", "Two", "A2", std::nullopt}));
  }
  {
    // The played list from the first occurrence of the current track on.
    const auto v = build_queue_view(played, list);
    EXPECT_FALSE(v.from_daemon_queue);
    EXPECT_EQ(v.rows, (std::vector<BrowseItem>{item("t:b"), item("t:c"), item("t:b")}));
  }
  // Each remaining check is one empty case: no played list, a track absent from the list, no
  // track, and no state.
  EXPECT_TRUE(build_queue_view(played, std::nullopt).rows.empty());
  played.track->uri = "t:zz";
  EXPECT_TRUE(build_queue_view(played, list).rows.empty());
  EXPECT_TRUE(build_queue_view(no_track, list).rows.empty());
  EXPECT_TRUE(build_queue_view(std::nullopt, list).rows.empty());
}

}  // namespace
}  // namespace quavermix::ui
