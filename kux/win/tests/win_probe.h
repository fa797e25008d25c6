// Read-back of native windows for the driver's tests. The tests are plain
// C++; this is the only place they reach Win32 (compiled as winelib code).
// Window, menu and cursor handles travel as void*.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace probe {

struct Rect {
  int left, top, right, bottom;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// Win32 values the tests compare with (checked against <windows.h> in win_probe.cpp).
namespace ws {
enum : unsigned long {
  Popup = 0x80000000,
  Child = 0x40000000,
  Visible = 0x10000000,
  Disabled = 0x08000000,
  ClipSiblings = 0x04000000,
  ClipChildren = 0x02000000,
  Caption = 0x00C00000,
  Border = 0x00800000,
  VScroll = 0x00200000,
  HScroll = 0x00100000,
  SysMenu = 0x00080000,
  ThickFrame = 0x00040000,
  Group = 0x00020000,
  TabStop = 0x00010000,
  MinimizeBox = 0x00020000,
  MaximizeBox = 0x00010000,
};
}
namespace wsex {
enum : unsigned long {
  TopMost = 0x8,
  ToolWindow = 0x80,
  ClientEdge = 0x200,
};
}
namespace msg {
enum : unsigned long {
  ButtonGetCheck = 0xF0,
  ListGetCount = 0x18B,
  ListGetCurSel = 0x188,
  ListGetSel = 0x187,
  ListGetText = 0x189,
  ComboGetCount = 0x146,
  ComboGetCurSel = 0x147,
  EditGetSel = 0xB0,
  EditGetLimitText = 0xD5,
};
}
namespace mf {
enum : unsigned long {
  Checked = 0x8,
  Grayed = 0x1,
};
}

std::string className(void* w);
unsigned long style(void* w);
unsigned long exStyle(void* w);
long long controlId(void* w);
Rect windowRect(void* w);  // screen coordinates
Rect clientRect(void* w);
Rect rectInParent(void* w);  // window rectangle in the parent's client coordinates
bool isWindow(void* w);
bool isVisible(void* w);
bool isEnabled(void* w);
void* parent(void* w);
void* owner(void* w);
std::string text(void* w);
long long send(void* w, unsigned message, unsigned long long wParam, long long lParam);
std::string listText(void* w, int index);
std::vector<std::string> menuLabels(void* menu);  // "" for a separator
unsigned menuState(void* menu, int position);     // by position
void* windowMenu(void* w);
void* subMenu(void* menu, int position);
bool isMenu(void* menu);

struct ScrollInfo {
  int min, max, page, pos;
};
ScrollInfo scrollInfo(void* w, bool horizontal);
void* classCursor(void* w);
void* systemCursor(const char* name);  // "ARROW", "IBEAM", "CROSS", "SIZENESW", ...
void* font(void* w);                   // WM_GETFONT
int tooltipCount();
bool classRegistered(const char* name);
int threadWindowCount();  // top-level windows of this thread, visible or not
void* desktop();
void* foreground();
void* activeWindow();
void pump();              // handles every queued message
// Real input through SendInput at client coordinates; queued, not handled here.
void leftClick(void* w, int x, int y);
void leftDown(void* w, int x, int y);  // moves there and presses, without releasing
void leftUp();
void* bigIcon(void* w);  // WM_GETICON ICON_BIG
struct Rgb {
  int red, green, blue;
};
Rgb systemColor(int index);  // GetSysColor
// Posts WM_QUIT from a thread timer after the delay (ends a waiting loop).
void quitAfter(int milliseconds);
// COM on this thread: CoInitializeEx in the single- or multithreaded
// apartment, giving its HRESULT (0 S_OK, 1 S_FALSE: it was already there).
enum : long { ComOk = 0, ComAlready = 1 };
long comInitialize(bool multithreaded);
void comUninitialize();
// OLE on this thread as a program starts it itself: OleInitialize's HRESULT
// (ComOk, or ComAlready while OLE is started on the thread).
long oleInitialize();
void oleUninitialize();

// For the attribute rows' tests: class styles, the tray icon, button images,
// cursors and painted pixels.

unsigned long classStyle(void* w);
enum : unsigned long { CsSaveBits = 0x800 };
// Whether the shell holds a tray icon of this window with the toolkit's id.
bool trayIconPresent(void* w);
void* buttonBitmap(void* w);  // BM_GETIMAGE of a bitmap
struct HotSpot {
  int x, y;
  bool isCursor;
};
HotSpot cursorHotSpot(void* cursor);
int posFromChar(void* edit, int index);  // EM_POSFROMCHAR's x
// Pixels of the window's client area with this colour (0xRRGGBB), as painted now.
int paintedPixels(void* w, std::uint32_t colour);

}  // namespace probe
