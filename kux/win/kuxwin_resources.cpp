// Native resources behind attributes: fonts and their cache, canvas scroll
// bars, tooltips, the tray icon and the cache of background brushes.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "kux/win/kuxw_font.h"
#include "kux/win/kuxw_scroll.h"
#include "kux/win/kuxwin_private.h"

namespace {

struct CachedFont {
  KuxwFont font;
  HFONT handle;
};
// Fonts are only added, and looked up by a linear search with sameFont. The cache owns each HFONT
// until kuxwinFontCacheFree deletes it.
std::vector<CachedFont> fontCache;

struct BrushSlot {
  bool used;
  HBRUSH brush;
  COLORREF colour;
};
// Brush cache: a colour keeps its slot index until kuxwinBrushCacheFree, and callers reach the
// brush through that index.
BrushSlot brushes[256];

// A single tooltip window, created on first use, serves every element.
HWND tipWindow;

// The tray sends this message to the dialog's window. Each dialog uses the same icon id, told
// apart by its window.
constexpr UINT kTrayMessage = WM_USER + 102;
constexpr UINT kTrayIconId = 1000;

bool sameFont(const KuxwFont& a, const KuxwFont& b) {
  return a.face == b.face && a.size == b.size && a.bold == b.bold && a.italic == b.italic &&
         a.underline == b.underline && a.strikeout == b.strikeout;
}

void setWindowFont(KuxElement* e, HFONT font) {
  kuxEnvSetAttribute(e, "HFONT", reinterpret_cast<const char*>(font));
  if (HWND w = kuxwinWindow(e)) SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// A cached font with the same fields is reused. Otherwise a window DC is needed, so an unmapped
// element gets no font.
void createFont(KuxElement* e, const KuxwFont& font) {
  for (const CachedFont& c : fontCache)
    if (sameFont(c.font, font)) return setWindowFont(e, c.handle);
  HWND w = kuxwinWindow(e);
  HDC dc = w ? GetDC(w) : nullptr;
  if (!dc) return;
  // Point size becomes a negative pixel height. For example, size 10 at 96 dpi gives -MulDiv(10,
  // 96, 72) = -13, and a size of 0 gives 0, which creates nothing.
  int height = -MulDiv(font.size, GetDeviceCaps(dc, LOGPIXELSY), 72);
  ReleaseDC(w, dc);
  if (height == 0) return;
  HFONT handle = CreateFontA(height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic,
                             font.underline, font.strikeout, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                             font.face.c_str());
  if (!handle) return;
  fontCache.push_back({font, handle});
  setWindowFont(e, handle);
}

bool fontless(KuxElement* e) { return kuxwinIsKind(e, {kuxKindFill, kuxKindHbox, kuxKindVbox}); }

// Copies: the value may be a caller's temporary or the table's own text.
void storeFont(KuxElement* e, const char* value) {
  const char* description = kuxwFontNameDescription(value);
  std::string stored = description ? description : value ? value : "";
  const char* kept = description || value ? stored.c_str() : nullptr;
  kuxEnvStoreAttribute(e, "WINFONT", kept);
  kuxEnvStoreAttribute(e, "FONT", kept);
}

void setWinFont(KuxElement* e, const char* value);

// The global WIN_DEFAULTFONT is stored, null included, and is applied only when set.
void defaultFont(KuxElement* e) {
  const char* font = KuxGetGlobal("WIN_DEFAULTFONT");
  storeFont(e, font);
  if (font) setWinFont(e, font);
}

// Works only for the listed kinds once mapped. A null value falls back to the default font. A
// value that does not parse is stored but not applied. The dialog is relaid out unless the element
// is still being mapped.
void setWinFont(KuxElement* e, const char* value) {
  if (!kuxwinIsKind(e, {kuxKindButton, kuxKindCanvas, kuxKindDialog, kuxKindLabel, kuxKindList,
                        kuxKindText, kuxKindToggle, kuxKindMultiLine, kuxKindFrame}) ||
      !e->nativeHandle)
    return;
  storeFont(e, value);
  if (!value) return defaultFont(e);
  std::optional<KuxwFont> font = kuxwParseWinFont(value);
  if (!font) return;
  createFont(e, *font);
  if (!kuxEnvGetAttribute(e, "KUXWIN_IS_MAPPING")) {
    if (KuxElement* dialog = KuxGetDialog(e); dialog && dialog->nativeHandle)
      kuxwinRelayout(dialog);
  }
}

// Containers from fontless only store the value. WINFONT is copied because setWinFont stores over
// it, which could free the text it reads.
void setFont(KuxElement* e, const char* value) {
  storeFont(e, value);
  if (!e->nativeHandle || fontless(e)) return;
  if (!value) return defaultFont(e);
  std::string description = kuxEnvGetAttribute(e, "WINFONT");
  setWinFont(e, description.c_str());
}

// If creation fails, null is returned and the next call tries again.
HWND tipCreate() {
  if (tipWindow) return tipWindow;
  INITCOMMONCONTROLSEX init{sizeof init, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&init);
  tipWindow = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                              kuxwinInstance, nullptr);
  return tipWindow;
}

// NIM_ADD registers only the callback message; icon and tip come from later NIM_MODIFY calls, each
// setting only what is non-null. NIM_DELETE sends just the window and id.
void trayNotify(HWND w, DWORD operation, HICON icon, const char* tip) {
  NOTIFYICONDATAA data{};
  data.cbSize = NOTIFYICONDATAA_V1_SIZE;
  data.hWnd = w;
  data.uID = kTrayIconId;
  if (operation == NIM_ADD) {
    data.uFlags = NIF_MESSAGE;
    data.uCallbackMessage = kTrayMessage;
  } else if (operation == NIM_MODIFY) {
    if (icon) {
      data.uFlags |= NIF_ICON;
      data.hIcon = icon;
    }
    if (tip) {
      data.uFlags |= NIF_TIP;
      // The version-1 szTip holds 64 characters, so a longer tip is cut to 63 plus the terminator.
      lstrcpynA(data.szTip, tip, 64);
    }
  }
  Shell_NotifyIconA(operation, &data);
}

}  // namespace

// Any name other than FONT is treated as WINFONT.
void kuxwinSetFontRow(KuxElement* e, const char* name, const char* value) {
  if (strcmp(name, "FONT") == 0)
    setFont(e, value);
  else
    setWinFont(e, value);
}

void kuxwinMapFontAttribute(KuxElement* e) {
  if (const char* font = kuxEnvGetAttribute(e, "FONT")) {
    // Copied because setFont stores FONT again, replacing the text it points to.
    std::string copy = font;
    setFont(e, copy.c_str());
  }
}

void kuxwinMapFont(KuxElement* e) {
  const char* font = kuxEnvGetAttribute(e, "WINFONT");
  std::string copy = font ? font : "";
  // An absent WINFONT passes null, which applies the default font.
  setWinFont(e, font ? copy.c_str() : nullptr);
}

void kuxwinFontCacheFree() {
  for (const CachedFont& c : fontCache) DeleteObject(c.handle);
  fontCache.clear();
}

void kuxwinSetScrollbar(KuxElement* canvas, bool horizontal) {
  HWND w = kuxwinWindow(canvas);
  if (!w) return;
  double min = KuxGetFloat(canvas, horizontal ? "XMIN" : "YMIN");
  double max = KuxGetFloat(canvas, horizontal ? "XMAX" : "YMAX");
  double delta = KuxGetFloat(canvas, horizontal ? "DX" : "DY");
  double pos = KuxGetFloat(canvas, horizontal ? "POSX" : "POSY");
  // The toolkit range is mapped onto a fixed native range of 1 to KUXW_SCROLL_RANGE. Page and
  // position come from kuxwScrollBarSetup, and SIF_DISABLENOSCROLL keeps an unneeded bar shown but
  // disabled.
  KuxwScrollBar bar = kuxwScrollBarSetup(min, max, delta, pos);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = 1;
  info.nMax = KUXW_SCROLL_RANGE;
  info.nPage = static_cast<UINT>(bar.page);
  info.nPos = bar.position;
  SetScrollInfo(w, horizontal ? SB_HORZ : SB_VERT, &info, TRUE);
}

void kuxwinSetTip(KuxElement* e, const char* value) {
  HWND w = kuxwinWindow(e);
  if (!w || kuxwinIsKind(e, {kuxKindFill, kuxKindHbox, kuxKindVbox, kuxKindFrame, kuxKindZbox,
                             kuxKindRadio}))
    return;
  HWND tips = tipCreate();
  if (!tips) return;
  // A null tip hides the shared tooltip window but leaves the tool registered.
  if (!value) {
    ShowWindow(tips, SW_HIDE);
    return;
  }
  std::string text = kuxwinToCrLf(value);
  TOOLINFOA tool{};
  tool.cbSize = sizeof tool;
  // TTF_SUBCLASS lets the tooltip see the control's mouse messages. The tool is keyed by the
  // window handle, so a second call updates its text instead of adding a duplicate.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = w;
  tool.uId = reinterpret_cast<UINT_PTR>(w);
  tool.hinst = kuxwinInstance;
  if (SendMessageA(tips, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&tool))) {
    tool.lpszText = text.data();
    SendMessageA(tips, TTM_SETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&tool));
  } else {
    tool.lpszText = text.data();
    SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    // A maximum width is set once, when the tool is first added, so long tips wrap over several
    // lines.
    SendMessageA(tips, TTM_SETMAXTIPWIDTH, 0, 3000);
  }
}

void kuxwinTipMap(KuxElement* e) {
  if (const char* tip = kuxEnvGetAttribute(e, "TIP")) {
    std::string copy = tip;
    kuxwinSetTip(e, copy.c_str());
  }
}

void kuxwinTipDestroy() {
  if (tipWindow) DestroyWindow(tipWindow);
  tipWindow = nullptr;
}

void kuxwinSetTrayRow(KuxElement* e, const char* name, const char* value) {
  HWND w = kuxwinWindow(e);
  if (e->kind != kuxKindDialog || !w) return;
  // For TRAY, any value other than YES, null included, removes the icon.
  bool yes = value && strcmp(value, "YES") == 0;
  if (strcmp(name, "TRAY") == 0) {
    trayNotify(w, yes ? NIM_ADD : NIM_DELETE, nullptr, nullptr);
  } else if (strcmp(name, "TRAYTIP") == 0) {
    trayNotify(w, NIM_MODIFY, nullptr, value);
  } else if (strcmp(name, "TRAYIMAGE") == 0) {
    trayNotify(w, NIM_MODIFY, kuxwinImageIcon(value, w, "ICON"), nullptr);
  } else if (strcmp(name, "HIDETASKBAR") == 0) {
    UINT flags = SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE;
    // HIDETASKBAR hides or shows the dialog window itself, without moving, sizing or activating
    // it.
    SetWindowPos(w, nullptr, 0, 0, 0, 0, flags | (yes ? SWP_HIDEWINDOW : SWP_SHOWWINDOW));
  }
}

// Returns the slot already holding this colour, or fills the first free one. When all 256 are used
// and none matches, slot 0 is returned.
int kuxwinBrush(COLORREF colour) {
  for (int i = 0; i < 256; ++i)
    if (brushes[i].used && brushes[i].colour == colour) return i;
  for (int i = 0; i < 256; ++i) {
    if (brushes[i].used) continue;
    brushes[i] = {true, CreateSolidBrush(colour), colour};
    return i;
  }
  return 0;
}

// Indexes outside 0..255 give a null brush.
HBRUSH kuxwinBrushOfSlot(int slot) { return slot >= 0 && slot < 256 ? brushes[slot].brush : nullptr; }

void kuxwinBrushCacheFree() {
  for (BrushSlot& b : brushes) {
    if (b.used) DeleteObject(b.brush);
    // Each slot is reset to unused so the cache can be refilled.
    b = {};
  }
}
