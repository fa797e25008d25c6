// Win32 read-back for the driver's tests.
#include "win_probe.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

namespace probe {

// Each constant the tests compare with must equal the Win32 value, or the build stops. MinimizeBox
// and MaximizeBox share their bits with Group and TabStop, which mean different things on
// different kinds of windows.
static_assert(ComOk == S_OK && ComAlready == S_FALSE);
static_assert(ws::Popup == WS_POPUP);
static_assert(ws::Child == WS_CHILD);
static_assert(ws::Visible == WS_VISIBLE);
static_assert(ws::Disabled == WS_DISABLED);
static_assert(ws::ClipSiblings == WS_CLIPSIBLINGS);
static_assert(ws::ClipChildren == WS_CLIPCHILDREN);
static_assert(ws::Caption == WS_CAPTION);
static_assert(ws::Border == WS_BORDER);
static_assert(ws::VScroll == WS_VSCROLL);
static_assert(ws::HScroll == WS_HSCROLL);
static_assert(ws::SysMenu == WS_SYSMENU);
static_assert(ws::ThickFrame == WS_THICKFRAME);
static_assert(ws::Group == WS_GROUP);
static_assert(ws::TabStop == WS_TABSTOP);
static_assert(ws::MinimizeBox == WS_MINIMIZEBOX);
static_assert(ws::MaximizeBox == WS_MAXIMIZEBOX);
static_assert(wsex::TopMost == WS_EX_TOPMOST);
static_assert(wsex::ToolWindow == WS_EX_TOOLWINDOW);
static_assert(wsex::ClientEdge == WS_EX_CLIENTEDGE);
static_assert(msg::ButtonGetCheck == BM_GETCHECK);
static_assert(msg::ListGetCount == LB_GETCOUNT);
static_assert(msg::ListGetCurSel == LB_GETCURSEL);
static_assert(msg::ListGetSel == LB_GETSEL);
static_assert(msg::ListGetText == LB_GETTEXT);
static_assert(msg::ComboGetCount == CB_GETCOUNT);
static_assert(msg::ComboGetCurSel == CB_GETCURSEL);
static_assert(msg::EditGetSel == EM_GETSEL);
static_assert(msg::EditGetLimitText == EM_GETLIMITTEXT);
static_assert(mf::Checked == MF_CHECKED);
static_assert(mf::Grayed == MF_GRAYED);

namespace {
HWND hwnd(void* w) { return static_cast<HWND>(w); }
Rect rect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
}  // namespace

// Names longer than 63 characters come back truncated.
std::string className(void* w) {
  char name[64] = "";
  GetClassNameA(hwnd(w), name, sizeof name);
  return name;
}
// GetWindowLongPtr returns a signed LONG_PTR, so on 64-bit a style with the high bit set would
// sign-extend (0x80000000 into 0xFFFFFFFF80000000). The mask keeps the 32 style bits.
unsigned long style(void* w) { return static_cast<unsigned long>(GetWindowLongPtrA(hwnd(w), GWL_STYLE)) & 0xFFFFFFFFul; }
unsigned long exStyle(void* w) { return static_cast<unsigned long>(GetWindowLongPtrA(hwnd(w), GWL_EXSTYLE)) & 0xFFFFFFFFul; }
long long controlId(void* w) { return GetWindowLongPtrA(hwnd(w), GWLP_ID); }
Rect windowRect(void* w) {
  RECT r{};
  GetWindowRect(hwnd(w), &r);
  return rect(r);
}
Rect clientRect(void* w) {
  RECT r{};
  GetClientRect(hwnd(w), &r);
  return rect(r);
}
// The RECT is mapped as two POINTs from screen coordinates into the parent's client coordinates.
// With no parent, GetParent gives null and the rectangle stays in screen coordinates.
Rect rectInParent(void* w) {
  RECT r{};
  GetWindowRect(hwnd(w), &r);
  MapWindowPoints(nullptr, GetParent(hwnd(w)), reinterpret_cast<POINT*>(&r), 2);
  return rect(r);
}
bool isWindow(void* w) { return IsWindow(hwnd(w)); }
bool isVisible(void* w) { return IsWindowVisible(hwnd(w)); }
bool isEnabled(void* w) { return IsWindowEnabled(hwnd(w)); }
void* parent(void* w) { return GetParent(hwnd(w)); }
void* owner(void* w) { return GetWindow(hwnd(w), GW_OWNER); }
// Text beyond 1023 characters is cut off.
std::string text(void* w) {
  char buffer[1024] = "";
  GetWindowTextA(hwnd(w), buffer, sizeof buffer);
  return buffer;
}
long long send(void* w, unsigned message, unsigned long long wParam, long long lParam) {
  return SendMessageA(hwnd(w), message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}
std::string listText(void* w, int index) {
  char buffer[512] = "";
  SendMessageA(hwnd(w), LB_GETTEXT, index, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}
// Items are read by position. A separator or any item without a string leaves its buffer "", and
// an invalid menu gives a count of -1 and so an empty list.
std::vector<std::string> menuLabels(void* menu) {
  std::vector<std::string> labels;
  int count = GetMenuItemCount(static_cast<HMENU>(menu));
  for (int i = 0; i < count; ++i) {
    char buffer[256] = "";
    GetMenuStringA(static_cast<HMENU>(menu), i, buffer, sizeof buffer, MF_BYPOSITION);
    labels.push_back(buffer);
  }
  return labels;
}
unsigned menuState(void* menu, int position) {
  return GetMenuState(static_cast<HMENU>(menu), position, MF_BYPOSITION);
}
void* windowMenu(void* w) { return GetMenu(hwnd(w)); }
void* subMenu(void* menu, int position) { return GetSubMenu(static_cast<HMENU>(menu), position); }
bool isMenu(void* menu) { return IsMenu(static_cast<HMENU>(menu)); }

// If the window has no such bar, GetScrollInfo fails and the zero-initialised fields come back.
ScrollInfo scrollInfo(void* w, bool horizontal) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  GetScrollInfo(hwnd(w), horizontal ? SB_HORZ : SB_VERT, &info);
  return {info.nMin, info.nMax, static_cast<int>(info.nPage), info.nPos};
}
void* classCursor(void* w) { return reinterpret_cast<void*>(GetClassLongPtrA(hwnd(w), GCLP_HCURSOR)); }
// Matching is exact and case-sensitive, and unknown names give null. With a null instance,
// LoadCursorA returns the shared system cursor, so the result can be compared with classCursor.
void* systemCursor(const char* name) {
  struct Named {
    const char* name;
    LPCSTR id;
  };
  static const Named cursors[] = {{"ARROW", IDC_ARROW},       {"IBEAM", IDC_IBEAM},
                                  {"WAIT", IDC_WAIT},         {"CROSS", IDC_CROSS},
                                  {"SIZENS", IDC_SIZENS},     {"SIZEWE", IDC_SIZEWE},
                                  {"SIZENWSE", IDC_SIZENWSE}, {"SIZENESW", IDC_SIZENESW},
                                  {"SIZEALL", IDC_SIZEALL}};
  for (const Named& c : cursors)
    if (std::string(name) == c.name) return LoadCursorA(nullptr, c.id);
  return nullptr;
}
void* font(void* w) { return reinterpret_cast<void*>(SendMessageA(hwnd(w), WM_GETFONT, 0, 0)); }

namespace {
BOOL CALLBACK collect(HWND w, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
  return TRUE;
}
// EnumThreadWindows lists only this thread's top-level windows, not child windows.
std::vector<HWND> threadWindows() {
  std::vector<HWND> windows;
  EnumThreadWindows(GetCurrentThreadId(), collect, reinterpret_cast<LPARAM>(&windows));
  return windows;
}
}  // namespace

// Sums TTM_GETTOOLCOUNT over every tooltip window of the thread, matching the class name
// case-insensitively.
int tooltipCount() {
  int count = 0;
  for (HWND w : threadWindows()) {
    char name[64] = "";
    GetClassNameA(w, name, sizeof name);
    if (lstrcmpiA(name, TOOLTIPS_CLASSA) == 0) count += static_cast<int>(SendMessageA(w, TTM_GETTOOLCOUNT, 0, 0));
  }
  return count;
}
bool classRegistered(const char* name) {
  WNDCLASSA info;
  return GetClassInfoA(GetModuleHandleA(nullptr), name, &info);
}
int threadWindowCount() {
  int count = 0;
  for (HWND w : threadWindows()) {
    char name[64] = "";
    GetClassNameA(w, name, sizeof name);
    // Wine's own helper windows (IME) are not the program's.
    if (std::string(name) != "IME" && std::string(name) != "Default IME") ++count;
  }
  return count;
}
void* desktop() { return GetDesktopWindow(); }
void* foreground() { return GetForegroundWindow(); }
void* activeWindow() { return GetActiveWindow(); }

// Returns as soon as the queue is empty without blocking. Messages posted while dispatching are
// taken in the same loop, and a WM_QUIT is removed like any other message without ending it.
void pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

namespace {
void mouse(DWORD flags, int x, int y) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  if (flags & MOUSEEVENTF_ABSOLUTE) {
    input.mi.dx = MulDiv(x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
    input.mi.dy = MulDiv(y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
  }
  SendInput(1, &input, sizeof input);
}
POINT screenPoint(void* w, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd(w), &p);
  return p;
}
}  // namespace

// Move, down and up go as three separate SendInput calls and are only queued; a later pump handles
// them.
void leftClick(void* w, int x, int y) {
  POINT p = screenPoint(w, x, y);
  mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, p.x, p.y);
  mouse(MOUSEEVENTF_LEFTDOWN, 0, 0);
  mouse(MOUSEEVENTF_LEFTUP, 0, 0);
}

void leftDown(void* w, int x, int y) {
  POINT p = screenPoint(w, x, y);
  mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, p.x, p.y);
  mouse(MOUSEEVENTF_LEFTDOWN, 0, 0);
}
void leftUp() { mouse(MOUSEEVENTF_LEFTUP, 0, 0); }

// A COLORREF is laid out 0x00BBGGRR; the macros split it into its channels.
Rgb systemColor(int index) {
  COLORREF c = GetSysColor(index);
  return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

void* bigIcon(void* w) { return reinterpret_cast<void*>(SendMessageA(hwnd(w), WM_GETICON, ICON_BIG, 0)); }

namespace {
// Killing the timer first makes it fire once.
void CALLBACK quitTimer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  PostQuitMessage(0);
}
}  // namespace

// With no window, the system picks the timer id. The callback runs only when this thread
// dispatches WM_TIMER, so the delay is a minimum.
void quitAfter(int milliseconds) { SetTimer(nullptr, 0, static_cast<UINT>(milliseconds), quitTimer); }

// Every successful call, S_FALSE included, needs a matching comUninitialize.
long comInitialize(bool multithreaded) {
  return CoInitializeEx(nullptr, multithreaded ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED);
}
void comUninitialize() { CoUninitialize(); }
long oleInitialize() { return OleInitialize(nullptr); }
void oleUninitialize() { OleUninitialize(); }

unsigned long classStyle(void* w) { return static_cast<unsigned long>(GetClassLongPtrA(hwnd(w), GCL_STYLE)); }
static_assert(CsSaveBits == CS_SAVEBITS);

// The shell identifies an icon by window and uID, so 1000 has to be the id the icon was added
// with. FALSE also covers any other failure of the call.
bool trayIconPresent(void* w) {
  // The shell refuses to modify an icon it does not hold; no flags change nothing.
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = hwnd(w);
  data.uID = 1000;
  return Shell_NotifyIconA(NIM_MODIFY, &data);
}

void* buttonBitmap(void* w) {
  return reinterpret_cast<void*>(SendMessageA(hwnd(w), BM_GETIMAGE, IMAGE_BITMAP, 0));
}

// GetIconInfo hands back copies of the mask and colour bitmaps, which are deleted here. fIcon is
// TRUE for icons, so isCursor is its inverse, and failure gives {-1, -1, false}.
HotSpot cursorHotSpot(void* cursor) {
  ICONINFO info{};
  if (!GetIconInfo(static_cast<HCURSOR>(cursor), &info)) return {-1, -1, false};
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  return {static_cast<int>(info.xHotspot), static_cast<int>(info.yHotspot), !info.fIcon};
}

// The x is in the low word; casting through short keeps it negative for characters scrolled off
// the left. An index past the text returns -1, which reads as -1 here.
int posFromChar(void* edit, int index) {
  return static_cast<short>(LOWORD(SendMessageA(hwnd(edit), EM_POSFROMCHAR, index, 0)));
}

// Reads every client pixel with GetPixel and rearranges the COLORREF into 0xRRGGBB before
// comparing, so pure red (COLORREF 0x0000FF) is counted for colour 0xFF0000. Only exact matches
// count.
int paintedPixels(void* w, std::uint32_t colour) {
  RECT r;
  GetClientRect(hwnd(w), &r);
  HDC dc = GetDC(hwnd(w));
  int n = 0;
  for (int y = 0; y < r.bottom; ++y)
    for (int x = 0; x < r.right; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      n += (std::uint32_t(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c)) == colour;
    }
  ReleaseDC(hwnd(w), dc);
  return n;
}

}  // namespace probe
