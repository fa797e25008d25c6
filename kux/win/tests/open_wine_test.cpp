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

// A program that started OLE on its thread itself: the toolkit opens there,
// and closing it leaves OLE started for the program to end.
TEST(KuxwinOpen, OleTheProgramStartedStaysItsOwn) {
  kuxSetDriver(kuxwinDriver());
  ASSERT_EQ(probe::oleInitialize(), probe::ComOk);
  const int opened = KuxOpen();
  EXPECT_EQ(opened, 0) << "the toolkit refused to open where the program had started OLE";
  if (opened == 0) KuxClose();
  const long again = probe::oleInitialize();
  probe::oleUninitialize();
  EXPECT_EQ(again, probe::ComAlready) << "closing the toolkit ended the OLE the program had started";
  probe::oleUninitialize();  // the program's own end of it
  EXPECT_EQ(probe::comInitialize(false), probe::ComOk) << "OLE outlived the program's end of it";
  probe::comUninitialize();
}
