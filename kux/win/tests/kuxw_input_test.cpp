// Mouse status texts, canvas scroll steps and list selection changes.
#include "kux/win/kuxw_input.h"

#include <gtest/gtest.h>

#include <string>

#include "kux/win/kuxw_scroll.h"

namespace {

TEST(KuxwInput, MouseStatus) {
  const struct {
    KuxwMouseState state;
    char released;
    bool doubleClick;
    const char* status;
  } cases[] = {
      {{}, 0, false, "     "},
      {{.left = true}, 0, false, "  1  "},
      {{.shift = true, .left = true}, 0, false, "S 1  "},
      {{.shift = true}, '1', false, "S 1  "},  // the release's own button
      {{.ctrl = true, .middle = true}, '3', false, " C 23"},
      {{.right = true}, 0, true, "    3D"},
      {{.shift = true, .ctrl = true, .left = true, .middle = true, .right = true}, 0, true, "SC123D"},
  };
  for (const auto& c : cases) {
    char status[7];
    memset(status, 'x', sizeof status);
    kuxwMouseStatus(status, c.state, c.released, c.doubleClick);
    EXPECT_STREQ(status, c.status);
  }
}

TEST(KuxwInput, ScrollSteps) {
  int page = kuxwScrollPage(0, 1, 0.1);
  ASSERT_EQ(page, 3000);
  using Op = KuxwScrollOp;
  const struct {
    Op op;
    int current, track;
    KuxwScrollStep step;
  } cases[] = {
      {Op::LineForward, 1, 0, {true, 301, 301}},      // a line is a tenth of a page
      {Op::LineForward, 26900, 0, {true, 27000, 27000}},  // never past 30000 - page
      {Op::LineBack, 200, 0, {true, 1, 1}},           // never below 1
      {Op::PageForward, 20000, 0, {true, 23000, 23000}},
      {Op::PageForward, 25000, 0, {true, 27000, 27000}},
      {Op::PageBack, 2000, 0, {true, 1, 1}},
      {Op::Track, 1, 28000, {true, 28000, 27000}},    // the thumb follows, the value stops
      {Op::End, 28500, 0, {false, 28500, 27000}},
      {Op::None, 500, 0, {false, 500, 500}},
  };
  for (const auto& c : cases) {
    KuxwScrollStep s = kuxwScrollStepOf(c.op, page, c.current, c.track);
    EXPECT_EQ(s.moves, c.step.moves) << static_cast<int>(c.op) << " at " << c.current;
    EXPECT_EQ(s.position, c.step.position) << static_cast<int>(c.op) << " at " << c.current;
    EXPECT_EQ(s.reported, c.step.reported) << static_cast<int>(c.op) << " at " << c.current;
  }
  // A page of 1..9 positions has no line: the line steps stand still.
  EXPECT_EQ(kuxwScrollStepOf(Op::LineForward, 5, 100, 0).position, 100);
  // The page the scroll messages use is the one the setter gave the bar.
  for (double dx : {0.0, 1e-9, 0.25, 3.0}) EXPECT_EQ(kuxwScrollPage(0, 1, dx), kuxwScrollBarSetup(0, 1, dx, 0).page);
}

TEST(KuxwInput, ListSelectionChanges) {
  using C = std::vector<KuxwListChange>;
  const struct {
    const char *old, *now;
    bool multiple;
    C changes;
  } cases[] = {
      {"1", "3", false, {{1, 0}, {3, 1}}},
      {"2", "2", false, {{2, 0}, {2, 1}}},  // the same item again
      {nullptr, "2", false, {{2, 1}}},
      {"0", "1", false, {{1, 1}}},          // no item 0
      {"+--", "-+-", true, {{1, 0}, {2, 1}}},
      {nullptr, "+-+", true, {{1, 1}, {3, 1}}},
      {"+", "+-++", true, {{3, 1}, {4, 1}}},  // past the old text: unselected before
      {"", "++", true, {{1, 1}, {2, 1}}},
      {"+++", "-", true, {{1, 0}}},
      {"-+-", "-+-", true, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kuxwListChanges(c.old, c.now, c.multiple), c.changes)
        << (c.old ? c.old : "(none)") << " -> " << c.now;
}

}  // namespace
