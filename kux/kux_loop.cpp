// Mapping, showing, hiding and modal popups: the loop level, the modal stack,
// the shown dialogs and the close action. Messages themselves are the driver's.
#include <cstring>

#include "kux/kux_driver.h"
#include "kux/kux_private.h"

namespace {

// Counts the shown dialogs and the running popups. When it is zero and no popup runs, `step` ends
// the loop unless the global LOCKLOOP is "YES". `KuxShowXY` and `popupDialog` raise it; `KuxHide`
// and `popupDialog` lower it.
int loopLevel = 0;
int inMainLoop = 0;
KuxElement* modalStack[KUX_MODAL_DEPTH];
// Index of the top popup; -1 means the stack is empty. `kuxModalRemove` can set a lower entry to
// null while popups above it still run.
int modalTop = -1;
// Taken from the driver when the first popup is pushed. Activated and cleared by
// `kuxModalActivate` once the stack is empty again.
void* rememberedWindow = nullptr;
// Fixed slots in which null marks a free slot. All of them are disabled while any popup runs and
// enabled again when the last popup is popped.
KuxElement* shownDialogs[KUX_SHOWN_DIALOGS];

bool modal() { return modalTop >= 0; }

bool attributeIs(KuxElement* e, const char* name, const char* value) {
  const char* v = KuxGetAttribute(e, name);
  return v && strcmp(v, value) == 0;
}

// The VISIBLE setter run inside a show or popup (start focus, no second show).
void applyShowing(KuxElement* dialog) {
  kuxEnvSetAttribute(dialog, "KUXWIN_SHOWING", "YES");
  kuxDriver().setAttribute(dialog, "VISIBLE", "YES");
  kuxEnvSetAttribute(dialog, "KUXWIN_SHOWING", nullptr);
}

void sizeCanvases(KuxElement* e) {
  for (KuxElement* c = e->firstChild; c; c = c->brother) {
    if (c->kind == kuxKindCanvas)
      kuxDriver().sizeCanvas(c);
    else if (c->kind == kuxKindHbox || c->kind == kuxKindVbox || c->kind == kuxKindZbox ||
             c->kind == kuxKindFrame)
      sizeCanvases(c);
  }
}

// Turns a position code into a coordinate; any other value is taken as the coordinate itself. With
// a desktop edge of 1024 and a size of 300, KUX_CENTER gives 362, KUX_RIGHT gives 724 and KUX_LEFT
// gives 0.
int resolve(int code, int desktopEdge, int size, int cursor) {
  switch (code) {
    case KUX_CENTER: return (desktopEdge - size) / 2;
    case KUX_LEFT: return 0;
    case KUX_RIGHT: return desktopEdge - size;
    case KUX_MOUSEPOS: return cursor;
    default: return code;
  }
}

// Skips null and unmapped dialogs, so the modal and shown lists may hold either.
void enableWindowOf(KuxElement* d, int enable) {
  if (d && d->nativeHandle) kuxDriver().enableWindow(d, enable);
}

// One step; *took tells whether a message was taken from the queue.
int step(int mode, bool* took) {
  const KuxDriver& driver = kuxDriver();
  *took = true;
  int r = driver.peekMessage();
  if (r == KUX_MESSAGE_QUIT) return 2;
  if (r == KUX_MESSAGE_HANDLED) return 1;
  *took = false;
  // With no popup and no shown dialog, an empty queue ends the loop at once.
  if (!modal() && loopLevel == 0) {
    const char* lock = KuxGetGlobal("LOCKLOOP");
    return lock && strcmp(lock, "YES") == 0 ? 1 : 2;
  }
  if (KuxGetFunction("kux-idle")) {
    kuxCallIdle();
    return 3;
  }
  // Mode 1 never blocks. Only mode 0 waits for the next message.
  if (mode == 1) return 0;
  *took = true;
  return driver.waitMessage() == KUX_MESSAGE_QUIT ? 2 : 1;
}

// A popup whose dialog was freed while a popup above it ran is now on top:
// it ends too.
void endFreedPopup() {
  // A null top entry is one that `kuxModalRemove` cleared. The quit it posts ends that popup's own
  // loop next.
  if (modal() && !modalStack[modalTop]) {
    kuxModalPop();
    kuxDriver().postQuit();
  }
}

// Pushing first enables this dialog and disables the others before it shows. The nested `kuxLoop`
// runs until a quit is posted by `KuxHide`, `kuxModalRemove` or `kuxCloseAction` on this dialog.
int popupDialog(KuxElement* dialog, int x, int y) {
  kuxModalPush(dialog);
  int wasVisible;
  if (kuxShowWindow(dialog, x, y, &wasVisible)) return 1;
  kuxLoopLevelInc();
  applyShowing(dialog);
  kuxLoop();
  // The popup takes back its own count whatever was shown or hidden meanwhile;
  // a dialog shown inside and left visible keeps the count it raised.
  kuxLoopLevelDec();
  endFreedPopup();
  kuxModalActivate();
  return 0;
}

}  // namespace

int kuxLoopStep(int mode) {
  bool took;
  return step(mode, &took);
}

int kuxLoop() {
  // Steps 1 and 3 keep the loop going. In mode 0, `step` never returns 0.
  while (kuxLoopStep(0) != 2) {
  }
  return 2;
}

int KuxMainLoop() {
  inMainLoop = 1;
  kuxLoop();
  inMainLoop = 0;
  return 0;
}

int KuxFlush() {
  // Stops once the queue is empty, even while LOCKLOOP keeps the loop alive.
  for (;;) {
    bool took;
    // Besides the LOCKLOOP case, it also stops once the idle callback runs (3) or nothing is
    // pending (0).
    int r = step(1, &took);
    if (r != 1 || !took) return r;
  }
}

int KuxLoopStep() { return kuxLoopStep(1) == 2 ? KUX_CLOSE : KUX_DEFAULT; }

int kuxLoopLevel() { return loopLevel; }
int kuxLoopLevelInc() { return ++loopLevel; }
int kuxLoopLevelDec() {
  // Held at zero, so hiding more dialogs than were counted cannot make it negative.
  if (loopLevel > 0) --loopLevel;
  return loopLevel;
}
int kuxInMainLoop() { return inMainLoop; }
int kuxModalTop() { return modalTop; }
KuxElement* kuxModalDialog(int level) {
  // Null for a level outside the stack and for a level whose dialog was removed.
  return level >= 0 && level <= modalTop ? modalStack[level] : nullptr;
}

int KuxMap(KuxElement* e) {
  if (!e) return 1;
  // An element that is already mapped only maps its children, for example ones added after it.
  if (e->nativeHandle) {
    for (KuxElement* c = e->firstChild; c; c = c->brother) KuxMap(c);
    return 0;
  }
  kuxEnvSetAttribute(e, "KUXWIN_IS_MAPPING", "YES");
  kuxDriver().mapElement(e);
  // Layout and the map callback run only when the refresh succeeds. KUXWIN_IS_MAPPING is cleared
  // either way.
  int failed = kuxRefreshDialog(e);
  if (!failed) {
    kuxApplyLayout(e);
    if (e->kind == kuxKindDialog) kuxCallMapCb(e);
  }
  kuxEnvSetAttribute(e, "KUXWIN_IS_MAPPING", nullptr);
  return failed;
}

int kuxShowWindow(KuxElement* e, int x, int y, int* wasVisible) {
  if (!e) return 1;
  const KuxDriver& driver = kuxDriver();
  KuxMap(e);
  *wasVisible = driver.isWindowVisible(e);
  if (e->kind == kuxKindDialog && !attributeIs(e, "FULLSCREEN", "YES")) {
    // The placed size includes the decorations. For example, a 200×100 client area with 8 and 30
    // of decor gives a 208×130 window.
    int width = kuxDialogDecorWidth(e) + e->currentWidth;
    int height = kuxDialogDecorHeight(e) + e->currentHeight;
    int right = 0, bottom = 0, cx = 0, cy = 0;
    driver.desktopRect(&right, &bottom);
    // The cursor is only asked for when either coordinate needs it; otherwise `cx` and `cy` stay
    // 0.
    if (x == KUX_MOUSEPOS || y == KUX_MOUSEPOS) driver.cursorPosition(&cx, &cy);
    x = resolve(x, right, width, cx);
    y = resolve(y, bottom, height, cy);
    sizeCanvases(e);
    driver.placeWindow(e, x, y, width, height);
  }
  driver.showWindow(e, 1);
  const char* showCb = KuxGetAttribute(e, "SHOW_CB");
  // SHOW_CB names a function in the function table and is called with 0.
  if (KuxCallback f = showCb ? KuxGetFunction(showCb) : nullptr)
    KuxCallbackAs<int (*)(KuxElement*, int)>(f)(e, 0);
  return 0;
}

int KuxShowXY(KuxElement* e, int x, int y) {
  if (!e) return 1;
  int wasVisible = 0;
  int result = kuxShowWindow(e, x, y, &wasVisible);
  if (e->kind != kuxKindDialog) return result;
  kuxShownListAdd(e);
  // The count rises only when the dialog was hidden before. Showing a visible dialog again adds
  // nothing, which keeps one `KuxHide` per count.
  if (result == 0 && !wasVisible) {
    kuxLoopLevelInc();
    applyShowing(e);
  }
  return result;
}

int KuxShow(KuxElement* e) {
  if (!e) return 1;
  // A mapped element keeps its current X and Y. A new one is centered.
  if (e->nativeHandle) return KuxShowXY(e, KuxGetInt(e, "X"), KuxGetInt(e, "Y"));
  return KuxShowXY(e, KUX_CENTER, KUX_CENTER);
}

int KuxHide(KuxElement* e) {
  if (!e || !e->nativeHandle) return 1;
  if (e->kind != kuxKindDialog) {
    KuxSetAttribute(e, "VISIBLE", "NO");
    return 0;
  }
  const KuxDriver& driver = kuxDriver();
  int visible = driver.isWindowVisible(e);
  driver.showWindow(e, 0);
  // Hiding a dialog that was already hidden changes no count and ends no popup.
  if (!visible) return 0;
  // Only the dialog on top of the modal stack ends its popup; any other
  // dialog hidden meanwhile is one shown dialog less.
  if (modal() && modalStack[modalTop] == e) {
    kuxModalPop();
    driver.postQuit();
  } else {
    kuxLoopLevelDec();
  }
  return 0;
}

int KuxPopup(KuxElement* e, int x, int y) {
  if (!e) return 1;
  if (e->elementClass) return kuxClassPopup(e, x, y);
  if (e->kind == kuxKindMenu) return kuxDriver().popupMenu(e, x, y);
  return popupDialog(e, x, y);
}

KuxElement* KuxSetFocus(KuxElement* e) { return kuxDriver().setFocus(e); }
KuxElement* KuxGetFocus() { return kuxDriver().getFocus(); }

// ---- Modal stack ----------------------------------------------------------------

void kuxModalPush(KuxElement* dialog) {
  if (modalTop >= KUX_MODAL_DEPTH - 1) return;
  ++modalTop;
  modalStack[modalTop] = dialog;
  // The first popup remembers the active toolkit window and disables every shown dialog. A nested
  // popup disables only the popup below it.
  if (modalTop == 0) {
    rememberedWindow = kuxDriver().lastToolkitWindow();
    for (KuxElement* d : shownDialogs) enableWindowOf(d, 0);
  } else {
    enableWindowOf(modalStack[modalTop - 1], 0);
  }
  // Enabled last, so a popup that is also in the shown list stays enabled.
  enableWindowOf(dialog, 1);
}

void kuxModalPop() {
  if (modalTop < 0) return;
  --modalTop;
  if (modalTop < 0) {
    for (KuxElement* d : shownDialogs) enableWindowOf(d, 1);
  } else {
    enableWindowOf(modalStack[modalTop], 1);
  }
}

void kuxModalActivate() {
  if (modalTop < 0) {
    kuxDriver().activateWindow(rememberedWindow);
    rememberedWindow = nullptr;
  } else if (KuxElement* top = modalStack[modalTop]) {
    kuxDriver().activateWindow(top->nativeHandle);
  }
}

void kuxModalRemove(KuxElement* dialog) {
  // If the dialog is on top, its popup is popped and its loop is told to quit. Lower entries are
  // only cleared.
  for (int level = modalTop; level >= 0; --level) {
    if (modalStack[level] != dialog) continue;
    if (level == modalTop) {
      kuxModalPop();
      kuxDriver().postQuit();
    } else {
      // Popups above it still run; it ends when they have.
      modalStack[level] = nullptr;
    }
  }
}

// ---- Shown dialogs ----------------------------------------------------------------

void kuxShownListAdd(KuxElement* dialog) {
  KuxElement** free = nullptr;
  // A dialog already present is not added twice. The first free slot found is used, and with no
  // free slot the dialog is not added.
  for (KuxElement*& slot : shownDialogs) {
    if (slot == dialog) return;
    if (!slot && !free) free = &slot;
  }
  if (free) *free = dialog;
}

void kuxShownListRemove(KuxElement* dialog) {
  for (KuxElement*& slot : shownDialogs) {
    if (slot != dialog) continue;
    slot = nullptr;
    enableWindowOf(dialog, 0);
  }
}

void kuxLoopReset() {
  loopLevel = 0;
  inMainLoop = 0;
  modalTop = -1;
  rememberedWindow = nullptr;
  kuxShownListClear();
}

void kuxShownListClear() {
  for (KuxElement*& slot : shownDialogs) slot = nullptr;
}

// ---- Close action ---------------------------------------------------------------

void kuxCloseAction(KuxElement* e) {
  const KuxDriver& driver = kuxDriver();
  // Inside a popup, this ends only that popup's loop. Otherwise the brush cache is freed and the
  // quit ends the outer loop.
  if (modal())
    kuxModalPop();
  else
    driver.freeBrushCache();
  driver.postQuit();
  if (KuxElement* dialog = e ? KuxGetDialog(e) : nullptr) driver.showWindow(dialog, 0);
}

void kuxQuit() {
  kuxDriver().freeBrushCache();
  kuxDriver().postQuit();
}

void kuxCallIdle() {
  KuxCallback f = KuxGetFunction("kux-idle");
  // An idle callback that returns KUX_CLOSE quits the loop.
  if (f && KuxCallbackAs<int (*)()>(f)() == KUX_CLOSE) kuxQuit();
}
