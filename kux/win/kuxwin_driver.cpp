// The driver table of the Windows driver.
#include <windows.h>

#include "kux/win/kuxwin.h"
#include "kux/win/kuxwin_private.h"

namespace {

int open() {
  kuxwinInstance = GetModuleHandleA(nullptr);
  return kuxwinInstance ? 0 : 1;
}
void* moduleHandle() { return kuxwinInstance; }
int systemMetric(int index) { return GetSystemMetrics(index); }
void desktopRect(int* right, int* bottom) {
  RECT r;
  GetWindowRect(GetDesktopWindow(), &r);
  *right = r.right;
  *bottom = r.bottom;
}
int doubleClickTime() { return static_cast<int>(GetDoubleClickTime()); }

}  // namespace

HINSTANCE kuxwinInstance;

const KuxDriver* kuxwinDriver() {
  // Slots left NULL take the core's defaults.
  static const KuxDriver driver = {
      .open = open,
      .openWindowTable = nullptr,
      .moduleHandle = moduleHandle,
      .osName = nullptr,
      .screenSize = nullptr,
      .systemLanguage = nullptr,
      .computerName = nullptr,
      .userName = nullptr,
      .openFinish = nullptr,
      .closeStart = nullptr,
      .closeFinish = nullptr,
      .mapElement = nullptr,
      .map = nullptr,
      .mapWithParent = nullptr,
      .unmap = nullptr,
      .keepsAttribute = nullptr,
      .setAttribute = nullptr,
      .getAttribute = nullptr,
      .getDefaultAttribute = nullptr,
      .setCursorPos = nullptr,
      .getCursorPos = nullptr,
      .idleChanged = nullptr,
      .languageChanged = nullptr,
      .textMetrics = nullptr,
      .textExtent = nullptr,
      .systemMetric = systemMetric,
      .desktopRect = desktopRect,
      .doubleClickTime = doubleClickTime,
      .tickCount = nullptr,
      .setDialogSize = nullptr,
      .moveWindow = nullptr,
      .invalidate = nullptr,
      .peekMessage = nullptr,
      .waitMessage = nullptr,
      .postQuit = nullptr,
      .isWindowVisible = nullptr,
      .placeWindow = nullptr,
      .sizeCanvas = nullptr,
      .showWindow = nullptr,
      .enableWindow = nullptr,
      .lastToolkitWindow = nullptr,
      .activateWindow = nullptr,
      .cursorPosition = nullptr,
      .popupMenu = nullptr,
      .setFocus = nullptr,
      .getFocus = nullptr,
      .freeBrushCache = nullptr,
      .messageBox = nullptr,
  };
  return &driver;
}
