// The installed driver and the defaults of its empty slots.
#include "kux/kux_driver.h"

#include <chrono>

namespace {

// The default slots below do nothing and return 0, null or an empty measure, so every call has a
// function to reach before or without a platform driver.
int openOk() { return 0; }
void nothing() {}
void* noHandle() { return nullptr; }
const char* noText() { return nullptr; }
void mapNothing(KuxElement*) {}
int mapOk(KuxElement*) { return 0; }
void mapWithParentNothing(KuxElement*, KuxElement*) {}
// Reports 1 for any attribute name.
int keeps(KuxElement*, const char*) { return 1; }
void setNothing(KuxElement*, const char*, const char*) {}
const char* getNothing(KuxElement*, const char*) { return nullptr; }
void globalSetNothing(const char*, const char*) {}
const char* globalGetNothing(const char*) { return nullptr; }
// Null output pointers are skipped.
void metricsZero(KuxElement*, int* w, int* h) {
  if (w) *w = 0;
  if (h) *h = 0;
}
void extentZero(KuxElement*, const char*, int* w) {
  if (w) *w = 0;
}
int metricZero(int) { return 0; }
void rectZero(int* r, int* b) {
  *r = 0;
  *b = 0;
}
// The usual system default when no driver says otherwise.
int doubleClick500() { return 500; }
// Milliseconds from the steady clock, which never goes backwards, so tick differences between
// calls are not negative.
long long steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
void sizeNothing(KuxElement*, int, int) {}
void moveNothing(KuxElement*, int, int, int, int, int) {}
// Without a driver there is no queue: every loop ends at once.
int quitAlways() { return KUX_MESSAGE_QUIT; }
int visibleNo(KuxElement*) { return 0; }
void placeNothing(KuxElement*, int, int, int, int) {}
void showNothing(KuxElement*, int) {}
void activateNothing(void*) {}
void cursorZero(int* x, int* y) {
  *x = 0;
  *y = 0;
}
// Reports 1 instead of the 0 that openOk and mapOk give.
int popupMenuFails(KuxElement*, int, int) { return 1; }
KuxElement* focusNone(KuxElement*) { return nullptr; }
KuxElement* noFocus() { return nullptr; }
void messageBoxNothing(const char*, const char*, int) {}

// Designated initializers name each slot. A slot left out of this list would stay null here and be
// copied back as null by fill.
constexpr KuxDriver kDefaults = {
    .open = openOk,
    .openWindowTable = nothing,
    .moduleHandle = noHandle,
    .osName = noText,
    .screenSize = noText,
    .systemLanguage = noText,
    .computerName = noText,
    .userName = noText,
    .openFinish = nothing,
    .closeStart = nothing,
    .closeFinish = nothing,
    .mapElement = mapNothing,
    .map = mapOk,
    .mapWithParent = mapWithParentNothing,
    .unmap = mapNothing,
    .release = mapNothing,
    .keepsAttribute = keeps,
    .setAttribute = setNothing,
    .getAttribute = getNothing,
    .getDefaultAttribute = getNothing,
    .setCursorPos = globalSetNothing,
    .getCursorPos = globalGetNothing,
    .idleChanged = nothing,
    .languageChanged = nothing,
    .textMetrics = metricsZero,
    .textExtent = extentZero,
    .systemMetric = metricZero,
    .desktopRect = rectZero,
    .doubleClickTime = doubleClick500,
    .tickCount = steadyMs,
    .setDialogSize = sizeNothing,
    .moveWindow = moveNothing,
    .invalidate = mapNothing,
    .peekMessage = quitAlways,
    .waitMessage = quitAlways,
    .postQuit = nothing,
    .isWindowVisible = visibleNo,
    .placeWindow = placeNothing,
    .sizeCanvas = mapNothing,
    .showWindow = showNothing,
    .enableWindow = showNothing,
    .lastToolkitWindow = noHandle,
    .activateWindow = activateNothing,
    .cursorPosition = cursorZero,
    .popupMenu = popupMenuFails,
    .setFocus = focusNone,
    .getFocus = noFocus,
    .freeBrushCache = nothing,
    .messageBox = messageBoxNothing,
};

// The driver kuxDriver returns. It starts as the defaults, so calls made before kuxSetDriver still
// find a function in every slot.
KuxDriver installed = kDefaults;

// A slot added to KuxDriver must get its default here and in kuxSetDriver.
static_assert(sizeof(KuxDriver) == 49 * sizeof(void (*)()), "fill every driver slot");

// Keeps a slot the driver supplied and replaces only a null one.
template <typename Slot>
void fill(Slot& slot, Slot fallback) {
  if (!slot) slot = fallback;
}

}  // namespace

// A null driver restores all the defaults. Otherwise the struct is copied, so the caller's copy
// need not outlive the call, and each null slot is then given its default.
void kuxSetDriver(const KuxDriver* driver) {
  installed = driver ? *driver : kDefaults;
  KuxDriver& d = installed;
  const KuxDriver& k = kDefaults;
  fill(d.open, k.open);
  fill(d.openWindowTable, k.openWindowTable);
  fill(d.moduleHandle, k.moduleHandle);
  fill(d.osName, k.osName);
  fill(d.screenSize, k.screenSize);
  fill(d.systemLanguage, k.systemLanguage);
  fill(d.computerName, k.computerName);
  fill(d.userName, k.userName);
  fill(d.openFinish, k.openFinish);
  fill(d.closeStart, k.closeStart);
  fill(d.closeFinish, k.closeFinish);
  fill(d.mapElement, k.mapElement);
  fill(d.map, k.map);
  fill(d.mapWithParent, k.mapWithParent);
  fill(d.unmap, k.unmap);
  fill(d.release, k.release);
  fill(d.keepsAttribute, k.keepsAttribute);
  fill(d.setAttribute, k.setAttribute);
  fill(d.getAttribute, k.getAttribute);
  fill(d.getDefaultAttribute, k.getDefaultAttribute);
  fill(d.setCursorPos, k.setCursorPos);
  fill(d.getCursorPos, k.getCursorPos);
  fill(d.idleChanged, k.idleChanged);
  fill(d.languageChanged, k.languageChanged);
  fill(d.textMetrics, k.textMetrics);
  fill(d.textExtent, k.textExtent);
  fill(d.systemMetric, k.systemMetric);
  fill(d.desktopRect, k.desktopRect);
  fill(d.doubleClickTime, k.doubleClickTime);
  fill(d.tickCount, k.tickCount);
  fill(d.setDialogSize, k.setDialogSize);
  fill(d.moveWindow, k.moveWindow);
  fill(d.invalidate, k.invalidate);
  fill(d.peekMessage, k.peekMessage);
  fill(d.waitMessage, k.waitMessage);
  fill(d.postQuit, k.postQuit);
  fill(d.isWindowVisible, k.isWindowVisible);
  fill(d.placeWindow, k.placeWindow);
  fill(d.sizeCanvas, k.sizeCanvas);
  fill(d.showWindow, k.showWindow);
  fill(d.enableWindow, k.enableWindow);
  fill(d.lastToolkitWindow, k.lastToolkitWindow);
  fill(d.activateWindow, k.activateWindow);
  fill(d.cursorPosition, k.cursorPosition);
  fill(d.popupMenu, k.popupMenu);
  fill(d.setFocus, k.setFocus);
  fill(d.getFocus, k.getFocus);
  fill(d.freeBrushCache, k.freeBrushCache);
  fill(d.messageBox, k.messageBox);
}

// Returns the installed copy by reference; kuxSetDriver rewrites it in place, so a reference held
// across that call sees the new slots.
const KuxDriver& kuxDriver() { return installed; }
