// The boundary between the toolkit's core and its native driver.
//
// The core never calls a window system itself: it maps, unmaps, sets and
// reads attributes, measures text, moves windows and runs messages through
// this table. The Windows driver (kux/win/) fills it with Win32; the tests
// fill it with a headless driver. Install it with kuxSetDriver before
// KuxOpen. Slots left NULL get a harmless default (nothing done, 0 or NULL
// given back); a driver that draws anything must fill at least the map,
// unmap, measuring and message slots.
#pragma once

struct KuxElement;

// Results of peekMessage and waitMessage.
enum : int {
  KUX_MESSAGE_NONE = 0,     // queue empty (peek only)
  KUX_MESSAGE_HANDLED = 1,  // one message taken and dispatched
  KUX_MESSAGE_QUIT = 2,     // the quit message was taken
};

// System metric indices the layout reads (the Win32 SM_ values).
enum : int {
  KUX_SM_CXVSCROLL = 2,
  KUX_SM_CYCAPTION = 4,
  KUX_SM_CXBORDER = 5,
  KUX_SM_CYBORDER = 6,
  KUX_SM_CXDLGFRAME = 7,
  KUX_SM_CYDLGFRAME = 8,
  KUX_SM_CYMENU = 15,
  KUX_SM_CXFRAME = 32,
  KUX_SM_CYFRAME = 33,
  KUX_SM_CYEDGE = 46,
  KUX_SM_CYSMCAPTION = 51,
};

struct KuxDriver {
  // -- Life cycle: KuxOpen and KuxClose call these at the driver's steps --
  int (*open)();                    // module handle, OleInitialize; 0 ok, 1 failed (nothing opened)
  void (*openWindowTable)();        // after the core's tables exist
  void* (*moduleHandle)();          // the HINSTANCE global itself
  const char* (*osName)();          // SYSTEM (GetVersionEx); NULL when unknown
  const char* (*screenSize)();      // SCREENSIZE: work area as "%dx%d"
  const char* (*systemLanguage)();  // SYSTEMLANGUAGE; NULL leaves it unset
  const char* (*computerName)();    // COMPUTERNAME
  const char* (*userName)();        // USERNAME
  // Driver classes ("filedlg", "timer"), window classes, WIN_DLGBGCOLOR,
  // brush cache, hooks, the version box when KUX_VERSION is set.
  void (*openFinish)();
  void (*closeStart)();   // after the global element is gone: buffers, classes, window table
  void (*closeFinish)();  // after the scripting state is closed: hooks, caches, OleUninitialize

  // -- Mapping --
  // kuxwinMapElement: one element's native object with the right parent
  // window (class elements through kuxClassMap); containers map their children.
  void (*mapElement)(KuxElement* e);
  int (*map)(KuxElement* e);  // kuxwinMap: the per-kind map (the default class MAP)
  void (*mapWithParent)(KuxElement* e, KuxElement* parent);  // kuxwinMapWithParent
  // kuxwinUnmap: destroys the native objects of e and its descendants,
  // children first (a canvas runs its class UNMAP and DESTROY; a dialog leaves
  // the shown list, kuxShownListRemove), and clears the native handles.
  void (*unmap)(KuxElement* e);
  // The element is about to be freed (after its unmap, mapped or not): what
  // the driver keeps for it beyond its native objects goes too.
  void (*release)(KuxElement* e);

  // -- Attributes --
  int (*keepsAttribute)(KuxElement* e, const char* name);  // kuxwinKeepsAttribute
  void (*setAttribute)(KuxElement* e, const char* name, const char* value);  // kuxwinSetAttribute
  const char* (*getAttribute)(KuxElement* e, const char* name);              // kuxwinGetAttribute
  const char* (*getDefaultAttribute)(KuxElement* e, const char* name);  // kuxwinGetDefaultAttribute
  void (*setCursorPos)(const char* name, const char* value);  // kuxwinSetCursorPos: global setter
  const char* (*getCursorPos)(const char* name);              // kuxwinGetCursorPos: global getter
  void (*idleChanged)();                                      // kuxwinIdleChanged
  void (*languageChanged)();                                  // kuxwinLanguageChanged

  // -- Measuring (the element's font selected into its window's context) --
  void (*textMetrics)(KuxElement* e, int* aveCharWidth, int* height);  // GetTextMetrics
  void (*textExtent)(KuxElement* e, const char* text, int* width);     // GetTextExtentPoint
  int (*systemMetric)(int index);                                      // GetSystemMetrics
  void (*desktopRect)(int* right, int* bottom);  // GetWindowRect of the desktop window
  int (*doubleClickTime)();                      // GetDoubleClickTime, milliseconds
  long long (*tickCount)();                      // a monotonic clock, milliseconds

  // -- Window moves --
  void (*setDialogSize)(KuxElement* dialog, int width, int height);  // SetWindowPos, flags 0x616
  void (*moveWindow)(KuxElement* e, int x, int y, int width, int height, int repaint);
  void (*invalidate)(KuxElement* e);  // InvalidateRect of the whole client area, erasing

  // -- Messages and windows (the portable loop is kux_loop.cpp) --
  int (*peekMessage)();  // PeekMessage PM_REMOVE, dialog-key filter, translate, dispatch
  int (*waitMessage)();  // the same with GetMessage: KUX_MESSAGE_HANDLED or _QUIT
  void (*postQuit)();    // PostQuitMessage(0)
  int (*isWindowVisible)(KuxElement* e);
  void (*placeWindow)(KuxElement* e, int x, int y, int width, int height);  // SetWindowPos
  void (*sizeCanvas)(KuxElement* canvas);  // WM_SIZE with its client size, so RESIZE_CB runs
  void (*showWindow)(KuxElement* e, int show);  // SW_SHOW and UpdateWindow, or SW_HIDE
  void (*enableWindow)(KuxElement* e, int enable);
  void* (*lastToolkitWindow)();          // the window that last had a toolkit message
  void (*activateWindow)(void* window);  // SetActiveWindow; NULL: nothing
  void (*cursorPosition)(int* x, int* y);            // GetCursorPos
  int (*popupMenu)(KuxElement* menu, int x, int y);  // kuxwinPopupMenu: 0, or 1 when not made
  KuxElement* (*setFocus)(KuxElement* e);            // the element that had the focus
  KuxElement* (*getFocus)();
  void (*freeBrushCache)();
  // MessageBoxA with an OK button, inside the message-box mode; owned by the
  // active toolkit dialog when asked, else by no window.
  void (*messageBox)(const char* title, const char* text, int ownedByActiveDialog);
};

// Copies the table; NULL slots take the defaults. NULL restores the default driver.
void kuxSetDriver(const KuxDriver* driver);
const KuxDriver& kuxDriver();
