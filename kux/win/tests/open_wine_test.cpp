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

// The toolkit holds OLE (drag and drop, the shell's dialogs) from open to close.
TEST(KuxwinOpen, OleFromOpenToClose) {
  kuxSetDriver(kuxwinDriver());
  ASSERT_EQ(KuxOpen(), 0);
  EXPECT_EQ(probe::comInitialize(false), probe::ComAlready);
  probe::comUninitialize();
  KuxClose();
  EXPECT_EQ(probe::comInitialize(false), probe::ComOk);
  probe::comUninitialize();
}

// A thread already in the multithreaded apartment cannot take OLE: the
// toolkit then reports the failure and opens nothing.
TEST(KuxwinOpen, RefusedOleOpensNothing) {
  kuxSetDriver(kuxwinDriver());
  ASSERT_EQ(probe::comInitialize(true), probe::ComOk);
  EXPECT_EQ(KuxOpen(), 1);
  EXPECT_EQ(KuxGetGlobal("DRIVER"), nullptr);
  probe::comUninitialize();
  ASSERT_EQ(KuxOpen(), 0);
  EXPECT_STREQ(KuxGetGlobal("DRIVER"), "Win32");
  KuxClose();
}
