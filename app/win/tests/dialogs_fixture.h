// The dialog tests run the toolkit on its Windows driver with what start-up
// opens for them (the extra controls, the "glcanvas" class, the pitch model,
// the callbacks), and drive modal dialogs with a script of steps: a thread
// timer takes the next step once its condition holds, under a deadline that
// closes the active window rather than hanging the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/callbacks.h"
#include "app/drawing_port.h"
#include "app/win/dialogs.h"
#include "dialogs_probe.h"
#include "kux/kux.h"
#include "kux/kux_driver.h"
#include "kux/win/kuxwin.h"
#include "kux/win/kuxwin_classes.h"
#include "kuxctl/getcolor.h"
#include "kuxctl/valuator.h"
#include "testing/step_script.h"

namespace dlgtest {

using stepscript::Step;
using stepscript::Script;

inline Script& script() {
  static Script s;
  return s;
}

inline void closeActiveDialog();

// Runs the steps from a 40 ms timer; `run` starts the modal dialog.
inline void runScript(std::vector<Step> steps, const std::function<void()>& run,
                      int seconds = winewait::kBoundMs / 1000) {
  Script& s = script();
  s.start(std::move(steps), seconds);
  stepscript::runFromTimer(s, 40, run, [] { closeActiveDialog(); });
  EXPECT_FALSE(s.timedOut) << "the steps and the dialog did not end within the bound (reported above)";
  EXPECT_EQ(s.next, s.steps.size());
}

// A step's condition: the dialog with the title is on screen, painted and
// ready for input; after a step, once what it set off has been handled and
// drawn (the steps tick from a timer, which comes only when no input is
// queued).
inline std::function<bool()> dialogShown(const char* title) {
  return [title] { return dlgprobe::isReady(dlgprobe::findDialog(title)); };
}

inline void closeActiveDialog() {
  for (const char* title : {"Laplacian of Gaussian", "Color selection", "Parameters",
                            "Dimensions of the Field", "Field Reference Points"})
    if (void* w = dlgprobe::findDialog(title)) dlgprobe::close(w);
}

inline void* wid(KuxElement* e) { return const_cast<char*>(KuxGetAttribute(e, "WID")); }

// Handles the queued messages until the windows are up to date.
inline void settle(const std::string& what) {
  KuxFlush();
  winewait::settle(what);
}

// What the dialogs asked the drawing table for.
inline std::vector<std::string>& drawLog() {
  static std::vector<std::string> log;
  return log;
}

}  // namespace dlgtest

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kuxSetDriver(kuxwinDriver());
    ASSERT_EQ(KuxOpen(), 0);
    KuxSetLanguage("ENGLISH");
    KuxValOpen();
    KuxControlsOpen();
    reset_app_state();
    // The previous test's windows went with its toolkit session.
    for (KuxElement** handle : {&main_dialog, &main_canvas, &scene_dialog, &scene_canvas, &stereo_dialog,
                                &stereo_canvas, &refpoint_dialog, &refpoint_canvas, &log_dialog,
                                &log_canvas, &log_valuator, &log_min_label, &log_max_label,
                                &log_value_text})
      *handle = nullptr;
    build_field_model();
    fill_diagram_positions();
    KuxGLCanvasOpen();
    register_callbacks(dialog_callbacks());
    dlgtest::drawLog().clear();
  }
  void TearDown() override {
    app_set_drawing(nullptr);
    KuxClose();
    kuxSetDriver(nullptr);
  }
};
