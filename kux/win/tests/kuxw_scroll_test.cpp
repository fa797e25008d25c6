// Canvas scroll-bar arithmetic.
#include "kux/win/kuxw_scroll.h"

#include <gtest/gtest.h>

namespace {

TEST(KuxwScroll, BarSetup) {
  const struct {
    double min, max, delta, pos;
    int page, position;
  } cases[] = {
      {0, 1, 0.1, 0.5, 3000, 15000},
      {0, 1, 2, 0.5, 30000, 1},   // page capped, position reset
      {0, 1, 0.1, 0, 3000, 1},    // POSX at XMIN gives 1, not 0
      {0, 1, 0, 0.5, 30000, 15000},  // DX 0 counts as 1.0: a full page, not above it
      {0, 100, 1e-9, 50, 1, 15000},  // a page below 1 becomes 1
      {-2, 2, 1, 1, 7500, 22500},
      // XMAX not above XMIN: range 1, POSX held inside it.
      {5, 5, 0.1, 5.5, 3000, 15000},
      {5, 4, 0.1, 9, 3000, 30000},
      {0, 1, 0.1, -3, 3000, 1},
      // POSX as the scroll messages store it ("%f" of position 301) keeps the thumb at 301.
      {0, 1, 0.1, 0.010033, 3000, 301},
  };
  for (const auto& c : cases) {
    KuxwScrollBar bar = kuxwScrollBarSetup(c.min, c.max, c.delta, c.pos);
    EXPECT_EQ(bar.page, c.page) << c.min << ".." << c.max << " dx " << c.delta << " pos " << c.pos;
    EXPECT_EQ(bar.position, c.position) << c.min << ".." << c.max << " dx " << c.delta << " pos " << c.pos;
  }
}

TEST(KuxwScroll, ValueOfPosition) {
  EXPECT_DOUBLE_EQ(kuxwScrollValue(0, 1, 15000), 0.5);
  EXPECT_DOUBLE_EQ(kuxwScrollValue(-2, 2, 30000), 2);
}

}  // namespace
