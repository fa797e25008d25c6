// The loop on the real queue: showing and hiding, an idle function ending
// the loop, LOCKLOOP, modal popups disabling the shown dialogs, and canvas
// sizes told before the first show.
#include <chrono>
#include <string>
#include <vector>

#include "kuxwin_fixture.h"

namespace {

using KuxwinLoop = KuxwinTest;
using Clock = std::chrono::steady_clock;

// idleCalls is a file-level global, so the test sets it to zero before it installs the idle
// function.
int idleCalls;
// The first two calls return KUX_DEFAULT and keep the loop running. The third returns KUX_CLOSE,
// so KuxMainLoop is expected to return with idleCalls at exactly 3.
int closeOnThirdIdle() { return ++idleCalls == 3 ? KUX_CLOSE : KUX_DEFAULT; }

// Each KuxShow of a dialog that is not yet visible raises the loop level by one, and each KuxHide
// of a visible one lowers it. The main loop is then ended by the idle function, not by hiding.
TEST_F(KuxwinLoop, ShowHideAndAnIdleFunctionEndingTheLoop) {
  KuxElement* d = KuxDialog(KuxButton("b", nullptr));
  KuxSetAttribute(d, "TITLE", "loop");
  ASSERT_EQ(KuxShow(d), 0);
  EXPECT_TRUE(probe::isVisible(wid(d)));
  EXPECT_EQ(kuxLoopLevel(), 1);
  ASSERT_EQ(KuxShow(d), 0);  // already visible: counted once
  EXPECT_EQ(kuxLoopLevel(), 1);
  idleCalls = 0;
  KuxSetFunction("kux-idle", KuxCallbackOf(closeOnThirdIdle));
  EXPECT_EQ(KuxMainLoop(), 0);
  EXPECT_EQ(idleCalls, 3);
  KuxSetFunction("kux-idle", nullptr);
  EXPECT_EQ(KuxHide(d), 0);
  EXPECT_FALSE(probe::isVisible(wid(d)));
  EXPECT_EQ(KuxHide(d), 0);  // twice lowers once
  EXPECT_EQ(kuxLoopLevel(), 0);
  // Nothing shown: the loop ends as soon as the queue is empty.
  auto start = Clock::now();
  EXPECT_EQ(KuxMainLoop(), 0);
  // A bound of 500 ms tells apart a loop that ends at once from one that waits for messages.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  KuxDestroy(d);
}

TEST_F(KuxwinLoop, LockLoopKeepsTheLoopUntilQuit) {
  KuxSetGlobal("LOCKLOOP", "YES");
  EXPECT_EQ(KuxFlush(), 1);  // returns although the loop would go on
  // Under LOCKLOOP the only way out here is the quit queued 100 ms ahead. The lower bound of 90 ms
  // leaves some slack for the timer while still showing that the loop waited for the quit.
  probe::quitAfter(100);
  auto start = Clock::now();
  EXPECT_EQ(KuxMainLoop(), 0);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(90));
  // LOCKLOOP is a global setting, so it is cleared for the later tests in the same process.
  KuxSetGlobal("LOCKLOOP", nullptr);
}

// The record is shared between the test and the idle function. Its defaults are the opposite of
// the states the test expects, so if the idle function never looks, the checks fail.
struct PopupRecord {
  KuxElement *shown, *popup, *closer;
  bool shownEnabledInside = true, popupEnabledInside = false;
  int steps = 0;
} record;

int closeAction(KuxElement*) { return KUX_CLOSE; }

// Inside the popup: look at the enabled states once, then click its button.
int clickCloseOnce() {
  if (record.steps++ == 0) {
    record.shownEnabledInside = probe::isEnabled(record.shown->nativeHandle);
    record.popupEnabledInside = probe::isEnabled(record.popup->nativeHandle);
    probe::Rect r = probe::clientRect(record.closer->nativeHandle);
    probe::leftClick(record.closer->nativeHandle, r.width() / 2, r.height() / 2);
  }
  // steps counts the idle calls. The test asserts it stays below this bound, so reaching the bound
  // shows up as a failure rather than a hang.
  if (record.steps > 2000) return KUX_CLOSE;  // the click never came: end the test's wait
  return KUX_DEFAULT;
}

TEST_F(KuxwinLoop, PopupDisablesTheShownDialogsThenEnablesThem) {
  // The record is global, so the previous test's pointers and counters are cleared first.
  record = {};
  record.shown = KuxDialog(KuxButton("below", nullptr));
  KuxSetAttribute(record.shown, "TITLE", "below");
  record.closer = KuxButton("close", "close_action");
  KuxSetAttribute(record.closer, "RASTERSIZE", "120x40");
  record.popup = KuxDialog(record.closer);
  KuxSetAttribute(record.popup, "TITLE", "popup");
  KuxSetFunction("close_action", KuxCallbackOf(closeAction));
  ASSERT_EQ(KuxShowXY(record.shown, KUX_LEFT, KUX_TOP), 0);
  KuxSetFunction("kux-idle", KuxCallbackOf(clickCloseOnce));
  // KuxPopup blocks in its own loop. In it the idle function clicks "close", and closeAction's
  // KUX_CLOSE ends only the popup.
  EXPECT_EQ(KuxPopup(record.popup, KUX_CENTER, KUX_CENTER), 0);
  KuxSetFunction("kux-idle", nullptr);
  EXPECT_LT(record.steps, 2000) << "the click did not close the popup";
  EXPECT_FALSE(record.shownEnabledInside);
  EXPECT_TRUE(record.popupEnabledInside);
  EXPECT_TRUE(probe::isEnabled(wid(record.shown)));
  EXPECT_FALSE(probe::isVisible(wid(record.popup)));
  // The test expects no modal level to remain once the popup has returned, reported as -1.
  EXPECT_EQ(kuxModalTop(), -1);
  EXPECT_EQ(kuxLoopLevel(), 1);  // the shown dialog only
  KuxHide(record.shown);
  KuxDestroy(record.shown);
  KuxDestroy(record.popup);
}

struct Resize {
  int width, height;
  bool dialogVisible;
};
// resizes, resizedDialog and shows are globals read by the callbacks, so the test clears them
// first.
std::vector<Resize> resizes;
KuxElement* resizedDialog;
std::vector<int> shows;
int onResize(KuxElement*, int width, int height) {
  // Recording visibility at each resize shows whether the canvas learned its size before the
  // dialog appeared.
  resizes.push_back({width, height, probe::isVisible(resizedDialog->nativeHandle)});
  return KUX_DEFAULT;
}
int onShow(KuxElement*, int state) {
  shows.push_back(state);
  return KUX_DEFAULT;
}

TEST_F(KuxwinLoop, CanvasesKnowTheirSizeBeforeTheFirstShow) {
  resizes.clear();
  shows.clear();
  KuxElement* canvas = KuxCanvas(nullptr);
  KuxSetAttributes(canvas, "RASTERSIZE=160x90, RESIZE_CB=on_resize, BORDER=NO");
  resizedDialog = KuxDialog(KuxVbox(canvas, nullptr));
  KuxSetAttributes(resizedDialog, "TITLE=sizes, SHOW_CB=on_show");
  KuxSetFunction("on_resize", KuxCallbackOf(onResize));
  KuxSetFunction("on_show", KuxCallbackOf(onShow));
  ASSERT_EQ(KuxShow(resizedDialog), 0);
  ASSERT_FALSE(resizes.empty());
  probe::Rect client = probe::clientRect(wid(canvas));
  EXPECT_EQ(resizes.back().width, client.width());
  EXPECT_EQ(resizes.back().height, client.height());
  EXPECT_EQ(client.width(), 160);
  bool sizedWhileHidden = false;
  for (const Resize& r : resizes) sizedWhileHidden = sizedWhileHidden || !r.dialogVisible;
  EXPECT_TRUE(sizedWhileHidden);
  // SHOW_CB runs once for the first show, with state 0.
  EXPECT_EQ(shows, std::vector<int>{0});
  KuxHide(resizedDialog);
  KuxDestroy(resizedDialog);
}

}  // namespace
