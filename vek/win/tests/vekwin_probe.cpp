// Winelib side of the Wine tests' read-back.
#include "vekwin_probe.h"

#include "testing/wine_wait.h"
#include "vek/win/vekwin_private.h"

namespace vekprobe {

namespace {
// Swaps a COLORREF, which holds red in its low byte, into 0xRRGGBB so read-backs compare directly
// with packed colours; e.g. COLORREF 0x00332211 becomes 0x112233.
HDC h(void* dc) { return static_cast<HDC>(dc); }
std::uint32_t rgb(COLORREF c) { return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }

// What answerTimer does to the next font dialog: answerFontDialog fills it before starting the
// timer. An empty face or a negative style leaves that choice as the dialog had it.
struct DialogAnswer {
  bool ok;
  std::string face;
  int style;
} answer;
// Started by answerFontDialog and told by answerTimer on each tick that finds no ready dialog.
winewait::Awaited fontDialog;

// Runs every 50 ms from the thread timer set by answerFontDialog, so it only fires while some
// message loop runs (the dialog's own modal loop or pump). Once a visible dialog with the face
// control exists, it fills in the choices and presses OK or Cancel.
void CALLBACK answerTimer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dialog = FindWindowA("#32770", nullptr);
  // The face control exists only once the dialog is filled; until then the tick reports the dialog
  // missing and returns, leaving the timer running for the next try.
  if (!dialog || !IsWindowVisible(dialog) || !GetDlgItem(dialog, 0x470)) {  // filled once shown
    fontDialog.missing();
    return;
  }
  // Killed before acting, so a later tick cannot answer again while this answer is still being
  // handled.
  KillTimer(nullptr, id);
  if (answer.ok && !answer.face.empty()) {
    HWND faces = GetDlgItem(dialog, 0x470);
    // CB_SELECTSTRING does not notify the parent, so the selection-change notification is sent by
    // hand; otherwise the dialog would not take up the new face.
    SendMessageA(faces, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(answer.face.c_str()));
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELCHANGE), reinterpret_cast<LPARAM>(faces));
  }
  if (answer.ok && answer.style >= 0) {
    HWND styles = GetDlgItem(dialog, 0x471);
    // The style is picked by its position in the list, not by name, and notified by hand like the
    // face.
    SendMessageA(styles, CB_SETCURSEL, static_cast<WPARAM>(answer.style), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(0x471, CBN_SELCHANGE), reinterpret_cast<LPARAM>(styles));
  }
  // Posted rather than sent, so the dialog handles OK or Cancel after this callback has returned.
  PostMessageA(dialog, WM_COMMAND, answer.ok ? IDOK : IDCANCEL, 0);
}

}  // namespace

// Taken from the driver's active canvas, so it follows whichever canvas vekActivate chose last.
void* dc() { return vekGdiActiveCanvas()->dc; }
std::uint32_t pixel(void* dc, int x, int y) { return rgb(GetPixel(h(dc), x, y)); }
void* currentPen(void* dc) { return GetCurrentObject(h(dc), OBJ_PEN); }
void* currentFont(void* dc) { return GetCurrentObject(h(dc), OBJ_FONT); }

// Pens made by ExtCreatePen report OBJ_EXTPEN and are described by EXTLOGPEN, so the object type
// decides which structure is read; the colour stays a COLORREF.
Pen pen(void* dc) {
  HGDIOBJ p = GetCurrentObject(h(dc), OBJ_PEN);
  if (GetObjectType(p) == OBJ_EXTPEN) {
    EXTLOGPEN e = {};
    GetObjectA(p, sizeof e, &e);
    return {e.elpPenStyle, static_cast<int>(e.elpWidth), e.elpColor};
  }
  LOGPEN l = {};
  GetObjectA(p, sizeof l, &l);
  return {l.lopnStyle, l.lopnWidth.x, l.lopnColor};
}

unsigned brushStyle(void* dc) {
  LOGBRUSH b = {};
  GetObjectA(GetCurrentObject(h(dc), OBJ_BRUSH), sizeof b, &b);
  return b.lbStyle;
}

Font font(void* dc) {
  LOGFONTA f = {};
  GetObjectA(GetCurrentObject(h(dc), OBJ_FONT), sizeof f, &f);
  return {f.lfHeight, f.lfWeight, f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfEscapement,
          f.lfFaceName};
}

int rop2(void* dc) { return GetROP2(h(dc)); }
int bkMode(void* dc) { return GetBkMode(h(dc)); }
unsigned textAlign(void* dc) { return GetTextAlign(h(dc)); }

// GetClipRgn returns 1 only when a clip region is selected, so the box stays empty otherwise; the
// scratch region only receives the copy and is deleted on every path.
std::vector<int> clipBox(void* dc) {
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  std::vector<int> box;
  if (GetClipRgn(h(dc), region) == 1) {
    RECT r;
    GetRgnBox(region, &r);
    box = {r.left, r.top, r.right, r.bottom};
  }
  DeleteObject(region);
  return box;
}

// GetRegionData with no buffer returns the byte size needed; the second call fills it, and nCount
// in its header is the number of rectangles. 0 without a clip region.
int clipRectCount(void* dc) {
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  int n = 0;
  if (GetClipRgn(h(dc), region) == 1) {
    DWORD size = GetRegionData(region, 0, nullptr);
    std::vector<unsigned char> data(size);
    GetRegionData(region, size, reinterpret_cast<RGNDATA*>(data.data()));
    n = static_cast<int>(reinterpret_cast<RGNDATA*>(data.data())->rdh.nCount);
  }
  DeleteObject(region);
  return n;
}

// Zero entries and a null buffer make GetPaletteEntries return the entry count, which sizes the
// vector. Each result packs the flags byte above 0xRRGGBB, so entries with zero flags read as
// plain 0xRRGGBB.
std::vector<std::uint32_t> palette(void* dc) {
  HPALETTE p = static_cast<HPALETTE>(GetCurrentObject(h(dc), OBJ_PAL));
  std::vector<PALETTEENTRY> entries(GetPaletteEntries(p, 0, 0, nullptr));
  GetPaletteEntries(p, 0, static_cast<UINT>(entries.size()), entries.data());
  std::vector<std::uint32_t> out;
  for (const PALETTEENTRY& e : entries)
    out.push_back(static_cast<std::uint32_t>(e.peRed) << 16 | e.peGreen << 8 | e.peBlue |
                  static_cast<std::uint32_t>(e.peFlags) << 24);
  return out;
}

std::uint32_t blitRop() { return vekGdiActiveCanvas()->blitRop; }

// Makes an 8-bit DIB section of the image's size with a grey ramp (entry i is i, i, i), selects it
// into the image's DC, then deletes the old bitmap; the new one is selected first because a bitmap
// still selected into a DC cannot be deleted.
void makeEightBit(VekServerImage* image) {
  auto* gdi = static_cast<VekGdiServerImage*>(image->image);
  std::vector<unsigned char> block(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto* info = reinterpret_cast<BITMAPINFO*>(block.data());
  // Positive height makes it bottom row first; biClrUsed 256 matches the table filled below.
  info->bmiHeader = {sizeof(BITMAPINFOHEADER), gdi->width, gdi->height, 1, 8, BI_RGB, 0, 0, 0, 256, 0};
  for (int i = 0; i < 256; ++i)
    info->bmiColors[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  void* bits = nullptr;
  HBITMAP eight = CreateDIBSection(gdi->dc, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  SelectObject(gdi->dc, eight);
  DeleteObject(gdi->bitmap);
  gdi->bitmap = eight;
  gdi->bpp = 8;
}

// Pumps so the size and paint messages the change queues are handled before the caller reads back.
void resizeWindow(void* window, int w, int hgt) {
  SetWindowPos(static_cast<HWND>(window), nullptr, 0, 0, w, hgt, SWP_NOMOVE | SWP_NOZORDER);
  pump();
}

// The face is copied into answer, so it need not outlive the call; null becomes empty and skips
// the face choice. With no window and id 0, SetTimer picks the id, which answerTimer receives and
// kills.
void answerFontDialog(bool ok, const char* face, int styleIndex) {
  answer = {ok, face ? face : "", styleIndex};
  fontDialog.start("the font dialog, shown with its face list");
  SetTimer(nullptr, 0, 50, answerTimer);
}

void clientOrigin(void* window, int* x, int* y) {
  POINT p = {0, 0};
  ClientToScreen(static_cast<HWND>(window), &p);
  *x = p.x;
  *y = p.y;
}

// Drains only the messages already queued and returns without waiting.
void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}


int clipPolyCount() { return vekGdiActiveCanvas()->clipPolyCount; }
bool patternKept() { return vekGdiActiveCanvas()->patternDc != nullptr; }

// GetClientRect's left and top are 0, so right and bottom are the client width and height.
void clientSize(void* window, int* w, int* h) {
  RECT r = {};
  GetClientRect(static_cast<HWND>(window), &r);
  *w = r.right;
  *h = r.bottom;
}

// The key is created when absent; the value is written with exactly length bytes, so it carries a
// terminator only if bytes include one.
void setFontsValue(const char* bytes, int length) {
  HKEY key;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                  0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (bytes)
    RegSetValueExA(key, "Fonts", 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes), static_cast<DWORD>(length));
  else
    RegDeleteValueA(key, "Fonts");
  RegCloseKey(key);
}

// Selecting a null clip region removes any clip; every other setting is moved to a value that the
// read-back functions can tell apart after restoreActiveCanvas.
void scramble(void* dc) {
  SelectClipRgn(h(dc), nullptr);
  SetTextColor(h(dc), RGB(1, 2, 3));
  SetBkColor(h(dc), RGB(4, 5, 6));
  SetBkMode(h(dc), OPAQUE);
  SetROP2(h(dc), R2_BLACK);
  SetTextAlign(h(dc), TA_TOP | TA_RIGHT);
  SelectObject(h(dc), GetStockObject(WHITE_PEN));
  SelectObject(h(dc), GetStockObject(GRAY_BRUSH));
  SelectObject(h(dc), GetStockObject(SYSTEM_FONT));
}

void restoreActiveCanvas() { vekGdiRestoreState(vekGdiActiveCanvas()); }
std::uint32_t textColour(void* dc) { return rgb(GetTextColor(h(dc))); }
std::uint32_t backColour(void* dc) { return rgb(GetBkColor(h(dc))); }
void* currentBrush(void* dc) { return GetCurrentObject(h(dc), OBJ_BRUSH); }

// Copies the whole block, which GlobalSize may report larger than requested, then frees it, so the
// bytes are all the caller keeps. A locked pointer unequal to the handle marks a moveable block;
// zeroed checks only bytes past header, table and rows, and stays true when there are none.
Global dibToGlobal(const std::vector<unsigned char>& headerAndTable, const std::vector<unsigned char>& bits) {
  Global out{};
  HGLOBAL global = vekDibToGlobal(reinterpret_cast<const BITMAPINFOHEADER*>(headerAndTable.data()), bits.data());
  if (!global) return out;
  auto* p = static_cast<const unsigned char*>(GlobalLock(global));
  out.moveable = static_cast<const void*>(p) != static_cast<const void*>(global);
  out.bytes.assign(p, p + GlobalSize(global));
  GlobalUnlock(global);
  GlobalFree(global);
  out.zeroed = true;
  for (std::size_t i = headerAndTable.size() + bits.size(); i < out.bytes.size(); ++i) out.zeroed &= out.bytes[i] == 0;
  return out;
}

// Only the colour table of the VekDib is set. GetObjectA on a palette writes its entry count as a
// WORD, which sizes the read; a null palette gives an empty result.
std::vector<std::uint32_t> dibPalette(const std::vector<unsigned char>& table) {
  VekDib dib;
  dib.colors = const_cast<unsigned char*>(table.data());
  HPALETTE palette = vekDibPalette(&dib);
  std::vector<std::uint32_t> out;
  if (!palette) return out;
  WORD count = 0;
  GetObjectA(palette, sizeof count, &count);
  std::vector<PALETTEENTRY> entries(count);
  GetPaletteEntries(palette, 0, count, entries.data());
  DeleteObject(palette);
  for (const PALETTEENTRY& e : entries)
    out.push_back(std::uint32_t(e.peFlags) << 24 | e.peRed << 16 | e.peGreen << 8 | e.peBlue);
  return out;
}

}  // namespace vekprobe
