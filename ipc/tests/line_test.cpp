// Line cutting and cleaning, UTF-8 helpers and the time helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ipc/clock.hpp"
#include "ipc/line_buffer.hpp"
#include "ipc/messages.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::ipc {
namespace {

// Feeds `stream` in reads of `chunk` bytes; returns the cleaned lines (or "<bad>" for a line
// that is not UTF-8). `capacities` gets the buffer's capacity as each read is prepared, and once
// more after the last.
std::vector<std::string> lines_of(const std::string& stream, std::size_t chunk,
                                  std::vector<std::size_t>* capacities = nullptr) {
  LineBuffer buf;
  std::vector<std::string> out;
  auto add = [&](std::string_view raw) {
    auto line = clean_line(raw);
    out.push_back(line ? std::string(*line) : "<bad>");
  };
  for (std::size_t at = 0; at < stream.size();) {
    auto room = buf.prepare();
    if (capacities) capacities->push_back(buf.capacity());
    std::size_t n = std::min({chunk, room.size(), stream.size() - at});
    std::memcpy(room.data(), stream.data() + at, n);
    buf.commit(n);
    at += n;
    while (auto line = buf.next_line()) add(*line);
  }
  if (auto rest = buf.take_rest()) add(*rest);
  if (capacities) {
    buf.prepare();
    capacities->push_back(buf.capacity());
  }
  return out;
}

TEST(LineBuffer, CutsAndCleansLines) {
  std::string big(20000, 'x');
  std::string stream = "a\r\nb \t\n\n" + big + "\nc\r\r\n\xe2\x80\x83z\xe3\x80\x80\xc2\xa0\nlast  ";
  std::vector<std::string> want = {"a", "b", "", big, "c", "\xe2\x80\x83z", "last"};
  for (std::size_t chunk : {1u, 7u, 8192u, 100000u}) EXPECT_EQ(lines_of(stream, chunk), want) << chunk;
}

TEST(LineBuffer, GoesBackToItsNormalSizeAfterALongLine) {
  const std::string big(1 << 20, 'x');
  // The short line and the start of the next one arrive in the read that ends the long line, so
  // they must survive the buffer being given back.
  for (std::size_t chunk : {5000u, 8192u}) {
    std::vector<std::size_t> caps;
    EXPECT_EQ(lines_of(big + "\nshort\n" + big + "\nlast", chunk, &caps),
              (std::vector<std::string>{big, "short", big, "last"}))
        << chunk;
    // Peaks while each long line is gathered, normal again once it has been handed out.
    auto first_peak = std::max_element(caps.begin(), caps.end());
    ASSERT_GE(*first_peak, big.size()) << chunk;
    auto back_down = std::find_if(first_peak, caps.end(), [](auto c) { return c <= LineBuffer::kNormalCapacity; });
    ASSERT_NE(back_down, caps.end()) << chunk;
    EXPECT_GE(*std::max_element(back_down, caps.end()), big.size()) << chunk;
    EXPECT_LE(caps.back(), LineBuffer::kNormalCapacity) << chunk;
  }
}

TEST(LineBuffer, InvalidUtf8IsReportedForTheWholeLine) {
  EXPECT_EQ(lines_of("ok\n\xff\nnext\n", 3), (std::vector<std::string>{"ok", "<bad>", "next"}));
  EXPECT_FALSE(clean_line("\xed\xa0\x80\n"));  // an encoded surrogate
  EXPECT_FALSE(clean_line("\xc3"));
}

TEST(Utf8, RepairAndPrefix) {
  EXPECT_EQ(to_valid_utf8("a\xffz\xc3\xa9"), "a\xef\xbf\xbdz\xc3\xa9");
  std::string s = "ab\xc3\xa9";
  EXPECT_EQ(utf8_prefix_len(s, 3), 2u);
  EXPECT_EQ(utf8_prefix_len(s, 4), 4u);
  EXPECT_EQ(utf8_prefix_len(s, 10), 4u);
  EXPECT_EQ(trim_end_unicode_space("x\xe2\x80\xa8\xe2\x81\x9f\xc2\x85 "), "x");
  EXPECT_EQ(trim_end_unicode_space("x\xe2\x80\x8b"), "x\xe2\x80\x8b");  // zero width space is not white space
  EXPECT_EQ(trim_unicode_space("\xe3\x80\x80\t x y\xc2\xa0\n"), "x y");
  EXPECT_EQ(trim_unicode_space("\xe2\x80\x8bx "), "\xe2\x80\x8bx");
  EXPECT_EQ(trim_unicode_space(" \xe2\x80\xa8 "), "");
  EXPECT_EQ(trim_unicode_space(""), "");
}

TEST(Utf8, NextCharWalksScalarsAndRepairs) {
  std::string s = "a\xc3\xa9\xff\xf0\x9f\x8e\xb5\xe2\x80";
  std::vector<std::uint32_t> got;
  for (std::size_t at = 0; at < s.size();) got.push_back(next_char(s, at));
  EXPECT_EQ(got, (std::vector<std::uint32_t>{'a', 0xE9, 0xFFFD, 0x1F3B5, 0xFFFD, 0xFFFD}));
  EXPECT_TRUE(is_unicode_space(0x3000));
  EXPECT_FALSE(is_unicode_space(0x200B));
}

TEST(EstimatePosition, Table) {
  struct Case {
    bool playing;
    std::uint32_t pos;
    std::uint64_t stamp, now;
    std::optional<std::uint32_t> duration;
    std::uint32_t want;
  } cases[] = {
      {true, 1000, 5000, 7500, std::nullopt, 3500},
      {true, 1000, 5000, 7500, 3000u, 3000},
      {false, 1000, 5000, 7500, std::nullopt, 1000},
      {true, 1000, 5000, 4000, std::nullopt, 1000},
      {true, 5, 0, 100, 0u, 0},
      {true, UINT32_MAX, 0, UINT64_MAX, std::nullopt, UINT32_MAX},  // saturates, low 32 bits
  };
  for (const auto& c : cases) {
    State s;
    s.playing = c.playing;
    s.position_ms = c.pos;
    s.position_stamp_ms = c.stamp;
    if (c.duration) s.track = Track{"u", "t", "", "", *c.duration, std::nullopt, false};
    EXPECT_EQ(s.estimate_position_ms(c.now), c.want) << c.pos << " " << c.now;
  }
}

TEST(NowMs, IsWallClock) {
  auto t = now_ms();
  EXPECT_GT(t, 1600000000000u);
}

}  // namespace
}  // namespace quavermix::ipc
