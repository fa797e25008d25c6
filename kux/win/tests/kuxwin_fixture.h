// Every Windows-driver test runs between KuxOpen and KuxClose on the real
// driver, under Wine on the test display.
#pragma once

#include <gtest/gtest.h>

#include "kux/kux.h"
#include "kux/kux_private.h"
#include "kux/win/kuxwin.h"
#include "testing/wine_wait.h"
#include "win_probe.h"

class KuxwinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kuxSetDriver(kuxwinDriver());
    ASSERT_EQ(KuxOpen(), 0);
    // Waits run the driver's loop, which handles dialog keys itself.
    winewait::handleMessagesWith([] { KuxFlush(); });
  }
  void TearDown() override {
    winewait::handleMessagesWith(nullptr);
    KuxClose();
    kuxSetDriver(nullptr);
  }
  static void* wid(KuxElement* e) { return const_cast<char*>(KuxGetAttribute(e, "WID")); }
};
