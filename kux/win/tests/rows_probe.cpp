// Read-back for the attribute rows' tests (winelib).
#include "rows_probe.h"

#include <windows.h>

#include <shellapi.h>

namespace probe {

namespace {
// Handles travel as void* so the header needs no windows.h; this cast turns them back into window
// handles.
HWND hwnd(void* w) { return static_cast<HWND>(w); }
}  // namespace

// Reads the style of the window's class, which every window of that class shares, not the window's
// own style.
unsigned long classStyle(void* w) { return static_cast<unsigned long>(GetClassLongPtrA(hwnd(w), GCL_STYLE)); }
// Keeps the header's constant equal to the Windows one, so tests can test the bit without
// windows.h.
static_assert(CsSaveBits == CS_SAVEBITS);

bool trayIconPresent(void* w) {
  // The shell refuses to modify an icon it does not hold; no flags change nothing.
  NOTIFYICONDATAA data{};
  // The shell checks cbSize against the structure it expects, so it is set before any other field.
  data.cbSize = sizeof data;
  data.hWnd = hwnd(w);
  data.uID = 1000;
  return Shell_NotifyIconA(NIM_MODIFY, &data);
}

void* buttonBitmap(void* w) {
  return reinterpret_cast<void*>(SendMessageA(hwnd(w), BM_GETIMAGE, IMAGE_BITMAP, 0));
}

HotSpot cursorHotSpot(void* cursor) {
  ICONINFO info{};
  // A handle that is neither icon nor cursor gives {-1, -1, false}, which no real hot spot or
  // cursor matches.
  if (!GetIconInfo(static_cast<HCURSOR>(cursor), &info)) return {-1, -1, false};
  // GetIconInfo hands the caller its own mask and colour bitmaps, so both are deleted here or
  // every call would leak them.
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  // fIcon is true for icons, so isCursor is its negation.
  return {static_cast<int>(info.xHotspot), static_cast<int>(info.yHotspot), !info.fIcon};
}

int posFromChar(void* edit, int index) {
  // The x is the low word; the cast to short keeps it negative when the character lies left of the
  // client area.
  return static_cast<short>(LOWORD(SendMessageA(hwnd(edit), EM_POSFROMCHAR, index, 0)));
}

int paintedPixels(void* w, std::uint32_t colour) {
  RECT r;
  GetClientRect(hwnd(w), &r);
  HDC dc = GetDC(hwnd(w));
  int n = 0;
  for (int y = 0; y < r.bottom; ++y)
    for (int x = 0; x < r.right; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      // COLORREF holds 0x00BBGGRR, so the channels are put back together as 0xRRGGBB: pure red,
      // COLORREF 0x0000FF, becomes 0xFF0000; each match adds one through the bool.
      n += (std::uint32_t(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c)) == colour;
    }
  ReleaseDC(hwnd(w), dc);
  return n;
}

}  // namespace probe
