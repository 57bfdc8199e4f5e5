/*
 * Checks parse_step line by line. A table of good lines gives the kind, name, text and ms each
 * must yield, covering every Step kind, bare JSON lines and padded lines. Then blank and comment
 * lines must yield nothing, and malformed lines must yield an error and no step.
 */
#include "testing/fake-engine/script.hpp"

#include <gtest/gtest.h>

namespace quavermix::testing {
namespace {

using K = Step::Kind;

TEST(FakeEngineScript, ParsesSteps) {
  struct Case {
    const char* line;
    K kind;
    const char* name;
    const char* text;
    std::uint32_t ms;
  };
  // Each case checks all four fields, so values a line does not set must stay at their defaults.
  const Case cases[] = {
      {R"({"type":"error"})", K::Send, "", R"({"type":"error"})", 0},
      {"  [1,2]  ", K::Send, "", "[1,2]", 0},
      {"send not json {", K::Send, "", "not json {", 0},
      {"binary abc", K::Binary, "", "abc", 0},
      {"ping", K::Ping, "", "", 0},
      {"expect get_state", K::Expect, "get_state", "", 0},
      {"expect *", K::Expect, "*", "", 0},
      {"sleep 250", K::Sleep, "", "", 250},
      {"accept", K::Accept, "", "", 0},
      {"close", K::Close, "", "", 0},
      {"close keep", K::CloseKeep, "", "", 0},
      {"drop", K::Drop, "", "", 0},
      {R"(on get_auth_state {"type":"auth_state"})", K::On, "get_auth_state", R"({"type":"auth_state"})", 0},
      {"off get_auth_state", K::Off, "get_auth_state", "", 0},
      {"refuse", K::Refuse, "", "", 0},
      {"listen", K::Listen, "", "", 0},
      {"exit", K::Exit, "", "", 0},
      {"exit 3", K::Exit, "", "", 3},
  };
  for (const auto& c : cases) {
    // Tags each failure with its line, since every case runs in one test.
    SCOPED_TRACE(c.line);
    ParsedStep p = parse_step(c.line);
    ASSERT_TRUE(p.error.empty()) << p.error;
    ASSERT_TRUE(p.step);
    EXPECT_EQ(p.step->kind, c.kind);
    EXPECT_EQ(p.step->name, c.name);
    EXPECT_EQ(p.step->text, c.text);
    EXPECT_EQ(p.step->ms, c.ms);
  }
}

TEST(FakeEngineScript, SkipsBlankAndCommentLinesAndRejectsBadOnes) {
  // "\r" counts as blank because trimming drops a trailing carriage return.
  for (const char* line : {"", "   ", "# a comment", "\r"}) {
    ParsedStep p = parse_step(line);
    EXPECT_FALSE(p.step) << line;
    EXPECT_TRUE(p.error.empty()) << line;
  }
  // These lack a required argument, give a non-number, use an unknown verb, or give close an
  // argument other than keep.
  for (const char* line : {"jump", "sleep", "sleep x", "expect", "on get_state", "exit x", "close soon"}) {
    ParsedStep p = parse_step(line);
    EXPECT_FALSE(p.step) << line;
    EXPECT_FALSE(p.error.empty()) << line;
  }
}

}  // namespace
}  // namespace quavermix::testing
