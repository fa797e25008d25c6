// Showing, hiding, modal popups and the loop, on the scripted message queue.
#include <string>
#include <vector>

#include "kux_test_driver.h"

namespace {

using KuxLoop = KuxTest;

// Returning KUX_CLOSE from an action is how these tests end the loop level that the press runs in.
int closeCb(KuxElement*) { return KUX_CLOSE; }

// Builds dialog, vbox, button, so d->firstChild->firstChild is the button; the out parameter is
// written only when it is non-null.
KuxElement* dialogWithButton(const char* action, KuxElement** button = nullptr) {
  KuxElement* b = KuxButton("b", action);
  if (button) *button = b;
  return KuxDialog(KuxVbox(b, nullptr));
}

TEST_F(KuxLoop, CloseInsideAPopupClosesOnlyThatPopup) {
  KuxSetFunction("close", closeCb);
  KuxElement* innerButton;
  KuxElement* outer = dialogWithButton("open_inner");
  KuxElement* inner = dialogWithButton("close", &innerButton);
  // The action below is a lambda without captures, so it can be passed to KuxSetFunction; a static
  // is the only way it can reach the inner dialog.
  static KuxElement* innerDialog;
  innerDialog = inner;
  KuxSetFunction("open_inner", [](KuxElement*) {
    // While the outer popup runs its action, the outer dialog holds modal slot 0.
    EXPECT_EQ(kuxModalTop(), 0);
    EXPECT_EQ(KuxPopup(innerDialog, KUX_CENTER, KUX_CENTER), 0);
    return KUX_DEFAULT;
  });
  // Queued steps run one per message taken by whichever loop is innermost. This press starts the
  // inner popup inside the outer one, so the next step runs at level 2.
  ktd::queue([&] { ktd::press(outer->firstChild->firstChild); });  // opens the inner popup
  ktd::queue([&] {
    EXPECT_EQ(kuxModalTop(), 1);
    EXPECT_EQ(kuxLoopLevel(), 2);
    EXPECT_FALSE(ktd::windowOf(outer)->enabled);  // only the top takes input
    EXPECT_TRUE(ktd::windowOf(inner)->enabled);
    // The inner button's action returns KUX_CLOSE, so the inner KuxPopup returns inside open_inner
    // and the next step runs back at level 1.
    ktd::press(innerButton);
  });
  ktd::queue([&] {
    // Back in the outer popup: the inner one is hidden, the outer enabled again.
    EXPECT_EQ(kuxModalTop(), 0);
    EXPECT_EQ(kuxModalDialog(0), outer);
    EXPECT_EQ(kuxLoopLevel(), 1);
    EXPECT_FALSE(ktd::windowOf(inner)->visible);
    EXPECT_TRUE(ktd::windowOf(outer)->visible);
    EXPECT_TRUE(ktd::windowOf(outer)->enabled);
    // Ends the outer popup, which lets the KuxPopup call at the bottom of the test return.
    kuxCloseAction(outer);
  });
  // Blocks here while the three queued steps run, then returns 0 once the outer popup is closed.
  EXPECT_EQ(KuxPopup(outer, KUX_CENTER, KUX_CENTER), 0);
  // ranDry false shows the loop ended because of the close, not because the queue ran out.
  EXPECT_FALSE(ktd::ranDry());
  EXPECT_EQ(kuxModalTop(), -1);
  EXPECT_EQ(kuxLoopLevel(), 0);
  EXPECT_FALSE(ktd::windowOf(outer)->visible);
  KuxDestroy(outer);
  KuxDestroy(inner);
}

TEST_F(KuxLoop, HidingOnlyTheTopDialogEndsThePopup) {
  KuxElement* popup = dialogWithButton(nullptr);
  KuxElement* other = dialogWithButton(nullptr);
  ASSERT_EQ(KuxShowXY(other, 10, 10), 0);
  // Showing a dialog without a popup already raises the level to 1, so the popup below runs with
  // two dialogs shown until other is hidden.
  EXPECT_EQ(kuxLoopLevel(), 1);
  ktd::queue([&] {
    // Another dialog hidden meanwhile: the popup goes on, one shown dialog less.
    EXPECT_EQ(KuxHide(other), 0);
    EXPECT_EQ(kuxModalTop(), 0);
    EXPECT_EQ(kuxLoopLevel(), 1);
  });
  ktd::queue([&] {
    EXPECT_TRUE(ktd::windowOf(popup)->visible);
    EXPECT_EQ(KuxHide(popup), 0);  // from the popup's own callback
  });
  bool afterPopup = false;
  ktd::queue([&] { afterPopup = true; });
  // The second step hides the popup, so this call returns while the third step is still queued.
  EXPECT_EQ(KuxPopup(popup, 0, 0), 0);
  EXPECT_EQ(kuxModalTop(), -1);
  EXPECT_EQ(kuxLoopLevel(), 0);
  EXPECT_FALSE(afterPopup);  // the popup ended before this step
  EXPECT_EQ(KuxFlush(), 2);  // runs it; then nothing is shown
  EXPECT_TRUE(afterPopup);
  KuxDestroy(popup);
  KuxDestroy(other);
}

// Frees the dialog that holds the pressed button from inside that button's own action. KUX_DEFAULT
// does not close anything, so only the destruction can end the popup.
int destroyOwnDialog(KuxElement* self) {
  KuxDestroy(KuxGetDialog(self));
  return KUX_DEFAULT;
}

TEST_F(KuxLoop, APopupWhoseDialogIsFreedEnds) {
  KuxSetFunction("destroy_own", destroyOwnDialog);
  KuxElement* button;
  KuxElement* dialog = dialogWithButton("destroy_own", &button);
  ktd::queue([&] { ktd::press(button); });
  EXPECT_EQ(KuxPopup(dialog, KUX_CENTER, KUX_CENTER), 0);
  EXPECT_FALSE(ktd::ranDry());  // ended by the destruction, not by an empty queue
  EXPECT_EQ(kuxModalTop(), -1);
  EXPECT_EQ(kuxLoopLevel(), 0);
}

TEST_F(KuxLoop, APopupFreedUnderAnotherEndsAfterIt) {
  KuxSetFunction("close", closeCb);
  // Static so that the capture-free action lambda can reach both dialogs.
  static KuxElement *outer, *inner;
  KuxElement* innerButton;
  outer = dialogWithButton("open_inner");
  inner = dialogWithButton("close", &innerButton);
  KuxSetFunction("open_inner", [](KuxElement*) {
    KuxPopup(inner, KUX_CENTER, KUX_CENTER);
    return KUX_DEFAULT;
  });
  ktd::queue([&] { ktd::press(outer->firstChild->firstChild); });
  ktd::queue([&] {
    // Modal slot 1 still holds the inner dialog after the outer one is freed, and the inner dialog
    // still takes input.
    KuxDestroy(outer);  // while the inner popup runs
    EXPECT_EQ(kuxModalTop(), 1);
    EXPECT_EQ(kuxModalDialog(1), inner);
    EXPECT_TRUE(ktd::windowOf(inner)->enabled);
    ktd::press(innerButton);
  });
  // Returns 0 even though outer was freed during its own popup; outer is not destroyed again at
  // the end, only inner is.
  EXPECT_EQ(KuxPopup(outer, KUX_CENTER, KUX_CENTER), 0);
  EXPECT_FALSE(ktd::ranDry());
  EXPECT_EQ(kuxModalTop(), -1);
  EXPECT_EQ(kuxLoopLevel(), 0);
  KuxDestroy(inner);
}

TEST_F(KuxLoop, ShowAndHideCountOnce) {
  KuxElement* d = dialogWithButton(nullptr);
  // Returns 1 because the dialog was never mapped, and hiding it does not change the level.
  EXPECT_EQ(KuxHide(d), 1);  // unmapped
  ASSERT_EQ(KuxShow(d), 0);
  // A second show of a dialog that is already shown leaves the level at 1, and the second hide
  // below leaves it at 0.
  ASSERT_EQ(KuxShow(d), 0);
  EXPECT_EQ(kuxLoopLevel(), 1);
  EXPECT_EQ(KuxHide(d), 0);
  EXPECT_EQ(KuxHide(d), 0);
  EXPECT_EQ(kuxLoopLevel(), 0);
  // Hiding another kind sets VISIBLE "NO".
  KuxElement* button = d->firstChild->firstChild;
  // Forces the button's window visible so the check after KuxHide proves that the hide changed it.
  ktd::windowOf(button)->visible = true;
  EXPECT_EQ(KuxHide(button), 0);
  EXPECT_FALSE(ktd::windowOf(button)->visible);
  // Each entry point returns 1 for a null element.
  EXPECT_EQ(KuxShow(nullptr), 1);
  EXPECT_EQ(KuxHide(nullptr), 1);
  EXPECT_EQ(KuxPopup(nullptr, 0, 0), 1);
  EXPECT_EQ(KuxMap(nullptr), 1);
  KuxDestroy(d);
}

TEST_F(KuxLoop, MainLoopEndsWhenNothingIsShown) {
  // With nothing shown and an empty queue, the main loop returns at once.
  EXPECT_EQ(KuxMainLoop(), 0);  // queue empty, level 0
  KuxElement* d = dialogWithButton("close");
  KuxSetFunction("close", closeCb);
  ASSERT_EQ(KuxShow(d), 0);
  ktd::queue([&] { EXPECT_EQ(kuxInMainLoop(), 1); });
  ktd::queue([&] { ktd::press(d->firstChild->firstChild); });
  // The queued press closes the only shown dialog, so the main loop returns with nothing left
  // shown.
  EXPECT_EQ(KuxMainLoop(), 0);
  EXPECT_FALSE(ktd::ranDry());
  EXPECT_FALSE(ktd::windowOf(d)->visible);
  KuxDestroy(d);
}

TEST_F(KuxLoop, LockLoopAndFlush) {
  KuxSetGlobal("LOCKLOOP", "YES");
  // While LOCKLOOP is set, an empty queue makes Flush return 1 and LoopStep return KUX_DEFAULT;
  // once it is cleared, LoopStep with nothing shown returns KUX_CLOSE.
  EXPECT_EQ(KuxFlush(), 1);  // returns once the queue is empty
  EXPECT_EQ(KuxLoopStep(), KUX_DEFAULT);
  KuxSetGlobal("LOCKLOOP", nullptr);
  EXPECT_EQ(KuxLoopStep(), KUX_CLOSE);
  int steps = 0;
  for (int i = 0; i < 3; ++i) ktd::queue([&] { ++steps; });
  // Runs all three queued steps, then returns 2 because nothing is shown.
  EXPECT_EQ(KuxFlush(), 2);
  EXPECT_EQ(steps, 3);
}

TEST_F(KuxLoop, IdleFunctionRunsInsteadOfWaiting) {
  static int idle = 0;
  idle = 0;
  // The unary + turns the capture-free lambda into a plain function pointer for KuxCallbackOf.
  // Calls 1 and 2 return KUX_DEFAULT and call 3 returns KUX_CLOSE, which ends the main loop.
  KuxSetFunction("kux-idle", KuxCallbackOf(+[]() { return ++idle == 3 ? KUX_CLOSE : KUX_DEFAULT; }));
  KuxElement* d = dialogWithButton(nullptr);
  ASSERT_EQ(KuxShow(d), 0);
  EXPECT_EQ(KuxMainLoop(), 0);  // the third idle call quits
  EXPECT_EQ(idle, 3);
  // ranDry stays false: with an empty queue, the idle function ran instead of waiting.
  EXPECT_FALSE(ktd::ranDry());
  KuxSetFunction("kux-idle", nullptr);
  KuxDestroy(d);
}

TEST_F(KuxLoop, CanvasesLearnTheirSizeBeforeTheDialogShows) {
  static std::vector<std::string> sizes;
  sizes.clear();
  // Records each resize callback as "WxH", so the check below sees both the sizes and the number
  // of calls.
  KuxSetFunction("resized", KuxCallbackOf(+[](KuxElement*, int w, int h) {
    sizes.push_back(std::to_string(w) + "x" + std::to_string(h));
    return KUX_DEFAULT;
  }));
  KuxElement* canvas = KuxCanvas(nullptr);
  KuxSetAttributes(canvas, "RASTERSIZE=120x80,RESIZE_CB=resized");
  KuxElement* inRadio = KuxCanvas(nullptr);  // radios are not entered
  KuxSetAttribute(inRadio, "RESIZE_CB", "resized");
  KuxElement* d = KuxDialog(KuxFrame(KuxHbox(canvas, KuxRadio(inRadio), nullptr)));
  ASSERT_EQ(KuxShowXY(d, KUX_RIGHT, KUX_BOTTOM), 0);
  // One entry only: the canvas inside the radio got no call.
  EXPECT_EQ(sizes, std::vector<std::string>{"120x80"});
  // The outer rectangle, decoration included, sits in the lower right corner.
  const ktd::Placement& p = ktd::placements().back();
  // Placements record the outer rectangle, so its width is the client width plus the dialog
  // decoration.
  EXPECT_EQ(p.width, d->currentWidth + kuxDialogDecorWidth(d));
  EXPECT_EQ(p.x + p.width, ktd::kDesktopRight);
  EXPECT_EQ(p.y + p.height, ktd::kDesktopBottom);
  KuxHide(d);
  KuxDestroy(d);
}

TEST_F(KuxLoop, PositionCodes) {
  KuxElement* d = dialogWithButton(nullptr);
  // Sets the cursor position that KUX_MOUSEPOS resolves to: 300 across, 200 down.
  KuxSetGlobal("CURSORPOS", "300x200");
  const struct {
    int x, y, placedX, placedY;
  } cases[] = {{KUX_LEFT, KUX_TOP, 0, 0}, {KUX_MOUSEPOS, KUX_MOUSEPOS, 300, 200},
               {-4, 17, -4, 17}, {55, KUX_CENTER, 55, -1}};
  // The same dialog is shown again for each case, and each show adds a new placement, which is why
  // back() is read. A placedY of -1 marks the centred case: (kDesktopBottom - height) / 2.
  for (const auto& c : cases) {
    ASSERT_EQ(KuxShowXY(d, c.x, c.y), 0);
    const ktd::Placement& p = ktd::placements().back();
    EXPECT_EQ(p.x, c.placedX);
    if (c.placedY >= 0)
      EXPECT_EQ(p.y, c.placedY);
    else
      EXPECT_EQ(p.y, (ktd::kDesktopBottom - p.height) / 2);
  }
  KuxHide(d);
  KuxDestroy(d);
}

TEST_F(KuxLoop, TooManyNestedPopupsAreStillRun) {
  static std::vector<KuxElement*> dialogs;
  static int depth = 0;
  dialogs.clear();
  depth = 0;
  for (int i = 0; i < KUX_MODAL_DEPTH + 2; ++i) dialogs.push_back(dialogWithButton(nullptr));
  // Each step opens the next popup; the deepest closes them all in turn.
  std::function<void()> open = [&] {
    int level = ++depth;
    if (level < int(dialogs.size())) {
      ktd::queue(open);
      KuxPopup(dialogs[level], 0, 0);
    }
    kuxCloseAction(dialogs[level - 1]);
  };
  ktd::queue(open);
  EXPECT_EQ(KuxPopup(dialogs[0], 0, 0), 0);
  // The deepest run counted too: depth equals the number of dialogs, two more than
  // KUX_MODAL_DEPTH, and the modal stack still ends empty.
  EXPECT_EQ(depth, int(dialogs.size()));
  EXPECT_EQ(kuxModalTop(), -1);
  EXPECT_EQ(kuxLoopLevel(), 0);
  for (KuxElement* d : dialogs) KuxDestroy(d);
}

TEST_F(KuxLoop, FocusAndMenus) {
  KuxElement* d = dialogWithButton(nullptr);
  // Nothing had focus before, so the previous focus returned is null.
  EXPECT_EQ(KuxSetFocus(d), nullptr);
  EXPECT_EQ(KuxGetFocus(), d);
  KuxElement* menu = KuxMenu(KuxItem("Open", "open_cb"), nullptr);
  // A menu popup returns 0 with no queued steps and leaves the menu with a native handle.
  EXPECT_EQ(KuxPopup(menu, KUX_MOUSEPOS, KUX_MOUSEPOS), 0);
  EXPECT_NE(menu->nativeHandle, nullptr);
  KuxDestroy(menu);
  KuxDestroy(d);
}

}  // namespace
