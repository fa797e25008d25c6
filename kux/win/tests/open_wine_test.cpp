// The driver opens the toolkit on Wine's display.
#include <gtest/gtest.h>

#include "kux/kux.h"
#include "kux/win/kuxwin.h"
#include "win_probe.h"

TEST(KuxwinOpen, DesktopIsTheTestScreen) {
  kuxSetDriver(kuxwinDriver());
  ASSERT_EQ(KuxOpen(), 0);
  EXPECT_NE(KuxGetGlobal("HINSTANCE"), nullptr);
  probe::Rect desktop = probe::windowRect(probe::desktop());
  EXPECT_EQ(desktop.right, 1920);
  EXPECT_EQ(desktop.bottom, 1200);
  KuxClose();
}
