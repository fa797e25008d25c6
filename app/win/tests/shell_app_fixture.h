// The whole application opened once per test program (the first OpenGL
// drawing of a process costs about a second), its main window shown.
#pragma once

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/win/windows.h"
#include "kux/kux.h"
#include "shell_probe.h"
#include "testing/wine_wait.h"

// The element's native window.
inline void* wid(KuxElement* e) { return const_cast<char*>(KuxGetAttribute(e, "WID")); }

class ShellApp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One test-pattern capture driver: without any, building the capture
    // dialog stops at its "No Capture Driver Found." box.
    shell_probe::setEnvironment("TELVANO_TEST_CAPTURE", "drivers=1");
    ASSERT_TRUE(open_application());
    KuxShow(main_dialog);
    winewait::settle("the main window shown");
  }
  static void TearDownTestSuite() { close_application(); }
};
