// The driver table of the Windows driver: open and close, measuring, window
// moves, the message queue and the native half of showing and focus.
#include <windows.h>

#include <strings.h>

#include <cstring>

#include "kux/win/kuxw_menu.h"
#include "kux/win/kuxwin.h"
#include "kux/win/kuxwin_private.h"

HINSTANCE kuxwinInstance;

namespace {

char dialogBackground[8];
HDC measuringContext;  // see measure()

// OLE for the toolkit's life: drag and drop and the shell's dialogs need it.
int open() {
  // Stores the process's own module handle, which moduleHandle hands out later, then starts OLE.
  // Returns 1 if OLE fails to start and 0 otherwise.
  kuxwinInstance = GetModuleHandleA(nullptr);
  return FAILED(OleInitialize(nullptr)) ? 1 : 0;
}
void* moduleHandle() { return kuxwinInstance; }

// Empties the handle table and the menu-id table before the control classes are registered. An
// open after an earlier close therefore starts with no entries left over.
void openWindowTable() {
  kuxwinHwndTableClear();
  kuxwMenuIdsClear();
  kuxwinRegisterControlClasses();
}

void openFinish() {
  DWORD version = GetVersion();
  // The low byte of GetVersion is the major Windows version. Version 4 or later stores the index
  // COLOR_BTNFACE as decimal text, and earlier versions store COLOR_WINDOW. defaultBgColor in the
  // getters reads this text back through the WIN_DLGBGCOLOR global.
  snprintf(dialogBackground, sizeof dialogBackground, "%d", (version & 0xFF) >= 4 ? COLOR_BTNFACE : COLOR_WINDOW);
  KuxSetGlobal("WIN_DLGBGCOLOR", dialogBackground);
  kuxwinBrushCacheFree();
  kuxwinHooksInstall();
  kuxwinTimerOpen();
  kuxwinFileDlgOpen();
  // The version dialog opens whenever the KUX_VERSION environment variable is set, whatever its
  // value.
  if (GetEnvironmentVariableA("KUX_VERSION", nullptr, 0) > 0) kuxwinVersionDialog();
}

// Undoes openFinish and openWindowTable: the timer, the filedlg class, the tip, the control
// classes and the handle table.
void closeStart() {
  kuxwinTimerClose();
  kuxwinFileDlgClose();
  kuxwinTipDestroy();
  kuxwinUnregisterControlClasses();
  kuxwinHwndTableClear();
}

void closeFinish() {
  kuxwinHooksRemove();
  // The pointer is set back to null so that a measurement after a later open creates a fresh
  // context through measure().
  if (measuringContext) DeleteDC(measuringContext);
  measuringContext = nullptr;
  kuxwinFontCacheFree();
  kuxwinBrushCacheFree();
  // Pairs with the OleInitialize call in open().
  OleUninitialize();
}

// The window whose context measures the element's text, and its font.
HFONT fontOf(KuxElement* e) {
  // The HFONT attribute holds the font handle itself, stored as the attribute's pointer. An
  // element without one is measured in the stock SYSTEM_FONT.
  if (auto f = reinterpret_cast<HFONT>(const_cast<char*>(kuxEnvGetAttribute(e, "HFONT")))) return f;
  return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// One screen-compatible memory context measures every text: its metrics are
// a window context's, without a context taken and released per measurement.

template <typename Measure>
void measure(KuxElement* e, Measure m) {
  // The context is created on first use and lives until closeFinish. A null argument makes it
  // compatible with the screen.
  if (!measuringContext) measuringContext = CreateCompatibleDC(nullptr);
  // The previous object is selected back after the measurement, so no element's font stays
  // selected in the shared context between calls.
  HGDIOBJ old = SelectObject(measuringContext, fontOf(e));
  m(measuringContext);
  SelectObject(measuringContext, old);
}

void textMetrics(KuxElement* e, int* aveCharWidth, int* height) {
  measure(e, [&](HDC dc) {
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    // Either output pointer may be null, and only the others are filled.
    if (aveCharWidth) *aveCharWidth = tm.tmAveCharWidth;
    if (height) *height = tm.tmHeight;
  });
}

void textExtent(KuxElement* e, const char* text, int* width) {
  measure(e, [&](HDC dc) {
    SIZE size{};
    // The width of the whole string is measured on one line, in pixels of the element's font.
    GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &size);
    *width = size.cx;
  });
}

int systemMetric(int index) { return GetSystemMetrics(index); }
void desktopRect(int* right, int* bottom) {
  RECT r;
  // The desktop window's rectangle starts at the origin, so its right and bottom edges give the
  // screen's width and height.
  GetWindowRect(GetDesktopWindow(), &r);
  *right = r.right;
  *bottom = r.bottom;
}
int doubleClickTime() { return static_cast<int>(GetDoubleClickTime()); }

void setDialogSize(KuxElement* dialog, int width, int height) {
  // Only the size changes. The flags keep the position, z-order and activation, and skip the
  // WM_WINDOWPOSCHANGING notification.
  if (HWND w = kuxwinWindow(dialog))
    SetWindowPos(w, nullptr, 0, 0, width, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
}

bool ownWindow(KuxElement* e) {
  // These are the element kinds that own a native window. moveWindow ignores every other kind.
  return kuxwinIsKind(e, {kuxKindButton, kuxKindCanvas, kuxKindFrame, kuxKindLabel, kuxKindList,
                          kuxKindText, kuxKindMultiLine, kuxKindToggle});
}

// Without copying the old contents: Wine waits forever for the copy's
// exposure events when the window holds an OpenGL drawable (a resized
// canvas). The moved window is invalidated whole instead.
void moveWindow(KuxElement* e, int x, int y, int width, int height, int repaint) {
  HWND w = ownWindow(e) ? kuxwinWindow(e) : nullptr;
  if (!w) return;
  // A repaint value of 0 moves the window without redrawing it.
  const UINT redraw = repaint ? 0 : SWP_NOREDRAW;
  SetWindowPos(w, nullptr, x, y, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS | redraw);
}

void invalidate(KuxElement* e) {
  // The whole client area is invalidated, and TRUE also erases its background.
  if (HWND w = kuxwinWindow(e)) InvalidateRect(w, nullptr, TRUE);
}

// Dialog keys (tab, arrows, default buttons) inside the toolkit's windows.
bool isDialogMessage(MSG* message) {
  HWND target = message->hwnd;
  if (!target) return false;
  // Each buffer holds 30 characters. Longer class names are cut short, which does no harm because
  // only the first three characters are compared.
  char name[31] = "", parentName[31] = "";
  GetClassNameA(target, name, sizeof name);
  // IsDialogMessage works on the parent when the target has one, so Tab and the arrow keys move
  // among the parent's children. A window without a parent is handled by itself.
  HWND worked = target;
  if (HWND parent = GetParent(target)) {
    GetClassNameA(parent, parentName, sizeof parentName);
    worked = parent;
  }
  // The message is handled as a dialog message if either the target's class name or its parent's
  // starts with "KUX", compared without regard to case.
  bool applies = strncasecmp(name, "KUX", 3) == 0 || strncasecmp(parentName, "KUX", 3) == 0;
  return applies && IsWindow(worked) && IsDialogMessageA(worked, message);
}

void dispatch(MSG* message) {
  // A message the dialog logic has handled is neither translated nor dispatched again.
  if (isDialogMessage(message)) return;
  TranslateMessage(message);
  DispatchMessageA(message);
}

int peekMessage() {
  MSG message;
  if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return KUX_MESSAGE_NONE;
  // WM_QUIT is reported to the caller and never dispatched.
  if (message.message == WM_QUIT) return KUX_MESSAGE_QUIT;
  dispatch(&message);
  return KUX_MESSAGE_HANDLED;
}

int waitMessage() {
  MSG message;
  // GetMessageA blocks until a message arrives and returns 0 only for WM_QUIT.
  if (GetMessageA(&message, nullptr, 0, 0) == 0) return KUX_MESSAGE_QUIT;
  dispatch(&message);
  return KUX_MESSAGE_HANDLED;
}

// The next peekMessage or waitMessage returns KUX_MESSAGE_QUIT.
void postQuit() { PostQuitMessage(0); }
int isWindowVisible(KuxElement* e) { return IsWindowVisible(kuxwinWindow(e)) ? 1 : 0; }

void placeWindow(KuxElement* e, int x, int y, int width, int height) {
  // With flags of 0 and a null insert-after handle, the window also moves to the top of the
  // z-order and is activated. moveWindow, by contrast, keeps both.
  SetWindowPos(kuxwinWindow(e), nullptr, x, y, width, height, 0);
}

void sizeCanvas(KuxElement* canvas) {
  HWND w = kuxwinWindow(canvas);
  if (!w) return;
  RECT r;
  GetClientRect(w, &r);
  // Sends WM_SIZE with the unchanged client size, so the canvas's size handling runs as if the
  // window had just been resized.
  SendMessageA(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
}

void showWindow(KuxElement* e, int show) {
  HWND w = kuxwinWindow(e);
  if (!w) return;
  ShowWindow(w, show ? SW_SHOW : SW_HIDE);
  // UpdateWindow paints a window being shown at once, instead of waiting for the queue to reach
  // WM_PAINT.
  if (show) UpdateWindow(w);
}

void enableWindow(KuxElement* e, int enable) {
  if (HWND w = kuxwinWindow(e)) EnableWindow(w, enable);
}

void* lastToolkitWindow() { return kuxwinLastWindow; }
void activateWindow(void* window) {
  if (window) SetActiveWindow(static_cast<HWND>(window));
}
void cursorPosition(int* x, int* y) {
  POINT p{};
  GetCursorPos(&p);
  *x = p.x;
  *y = p.y;
}

KuxElement* setFocus(KuxElement* e) {
  // A null element takes the keyboard focus away. The return value is the element of the window
  // that held the focus before, because SetFocus returns that window.
  return kuxwinElementFromHwnd(SetFocus(e ? kuxwinWindow(e) : nullptr));
}
KuxElement* getFocus() { return kuxwinElementFromHwnd(GetFocus()); }

void setCursorPos(const char* name, const char* value) {
  int x, y;
  // Only the CURSORPOS attribute with a value such as "100x200" moves the cursor. Any other name
  // or text is ignored.
  if (name && value && strcmp(name, "CURSORPOS") == 0 && sscanf(value, "%dx%d", &x, &y) == 2)
    SetCursorPos(x, y);
}

const char* getCursorPos(const char* name) {
  if (!name || strcmp(name, "CURSORPOS") != 0) return nullptr;
  POINT p{};
  GetCursorPos(&p);
  // The text lives in the getters' shared buffer, so the next getter call overwrites it.
  return kuxwinTempText(std::to_string(p.x) + "x" + std::to_string(p.y));
}

void messageBox(const char* title, const char* text, int ownedByActiveDialog) {
  HWND owner = ownedByActiveDialog ? kuxwinActiveDialog : nullptr;
  // Message box mode stays on for the whole modal box and is switched off when it returns.
  kuxwinMessageBoxModeOn();
  MessageBoxA(owner, text, title, MB_OK);
  kuxwinMessageBoxModeOff();
}

// Every attribute of every element is kept.
int keepsAttribute(KuxElement*, const char*) { return 1; }

}  // namespace

const KuxDriver* kuxwinDriver() {
  // The table is built once and shared by every caller. idleChanged, languageChanged and tickCount
  // are left null.
  static const KuxDriver driver = {
      .open = open,
      .openWindowTable = openWindowTable,
      .moduleHandle = moduleHandle,
      .osName = kuxwinOsName,
      .screenSize = kuxwinScreenSize,
      .systemLanguage = kuxwinSystemLanguage,
      .computerName = kuxwinComputerName,
      .userName = kuxwinUserName,
      .openFinish = openFinish,
      .closeStart = closeStart,
      .closeFinish = closeFinish,
      .mapElement = kuxwinMapElement,
      .map = [](KuxElement* e) {
        kuxwinMap(e);
        // kuxwinMap gives no result, so this entry always reports 0.
        return 0;
      },
      .mapWithParent = kuxwinMapWithParent,
      .unmap = kuxwinUnmap,
      .release = kuxwinRelease,
      .keepsAttribute = keepsAttribute,
      .setAttribute = kuxwinSetAttribute,
      .getAttribute = kuxwinGetAttribute,
      .getDefaultAttribute = kuxwinGetDefaultAttribute,
      .setCursorPos = setCursorPos,
      .getCursorPos = getCursorPos,
      .idleChanged = nullptr,
      .languageChanged = nullptr,
      .textMetrics = textMetrics,
      .textExtent = textExtent,
      .systemMetric = systemMetric,
      .desktopRect = desktopRect,
      .doubleClickTime = doubleClickTime,
      .tickCount = nullptr,
      .setDialogSize = setDialogSize,
      .moveWindow = moveWindow,
      .invalidate = invalidate,
      .peekMessage = peekMessage,
      .waitMessage = waitMessage,
      .postQuit = postQuit,
      .isWindowVisible = isWindowVisible,
      .placeWindow = placeWindow,
      .sizeCanvas = sizeCanvas,
      .showWindow = showWindow,
      .enableWindow = enableWindow,
      .lastToolkitWindow = lastToolkitWindow,
      .activateWindow = activateWindow,
      .cursorPosition = cursorPosition,
      .popupMenu = kuxwinPopupMenu,
      .setFocus = setFocus,
      .getFocus = getFocus,
      .freeBrushCache = kuxwinBrushCacheFree,
      .messageBox = messageBox,
  };
  return &driver;
}
