// The driver's attribute setters: the table, its dispatch and inheritance,
// and the rows that act on windows as a whole.
#include <cstdio>
#include <cstring>

#include "kux/win/kuxwin_private.h"

namespace {

using Setter = void (*)(KuxElement* e, const char* name, const char* value);

// The order must match the GetSysColor indices: position i is passed as the index, from
// COLOR_SCROLLBAR at 0 to COLOR_BTNHIGHLIGHT at 20.
const char* const kSystemColours[] = {
    "COLOR_SCROLLBAR",   "COLOR_BACKGROUND",    "COLOR_ACTIVECAPTION", "COLOR_INACTIVECAPTION",
    "COLOR_MENU",        "COLOR_WINDOW",        "COLOR_WINDOWFRAME",   "COLOR_MENUTEXT",
    "COLOR_WINDOWTEXT",  "COLOR_CAPTIONTEXT",   "COLOR_ACTIVEBORDER",  "COLOR_INACTIVEBORDER",
    "COLOR_APPWORKSPACE", "COLOR_HIGHLIGHT",    "COLOR_HIGHLIGHTTEXT", "COLOR_BTNFACE",
    "COLOR_BTNSHADOW",   "COLOR_GRAYTEXT",      "COLOR_BTNTEXT",       "COLOR_INACTIVECAPTIONTEXT",
    "COLOR_BTNHIGHLIGHT"};

HWND windowOf(KuxElement* e) { return kuxwinWindow(e); }
bool is(KuxElement* e, std::initializer_list<const char*> kinds) { return kuxwinIsKind(e, kinds); }

void redraw(HWND w) { RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW); }

// Post-order: each child's subtree is set before the child, and the starting element itself is not
// set.
void forEachDescendant(KuxElement* e, Setter setter, const char* name, const char* value) {
  for (KuxElement* c = e->firstChild; c; c = c->brother) {
    forEachDescendant(c, setter, name, value);
    setter(c, name, value);
  }
}

void setActive(KuxElement* e, const char* name, const char* value) {
  // Any value that does not read as NO or OFF enables, so unknown text, which parses to -1,
  // enables.
  bool enable = kuxwinParseBoolean(value) != 0;
  if (e->kind == kuxKindRadio) {
    // A radio has no window of its own, so the value goes to every descendant.
    forEachDescendant(e, setActive, name, value);
    return;
  }
  if (e->kind == kuxKindItem || e->kind == kuxKindSubmenu) {
    KuxElement* menu = e->parent;
    HMENU hmenu = static_cast<HMENU>(menu ? menu->nativeHandle : nullptr);
    if (!hmenu) return;
    UINT flags = enable ? MF_ENABLED : MF_GRAYED;
    if (e->kind == kuxKindItem)
      EnableMenuItem(hmenu, static_cast<UINT>(e->menuId), MF_BYCOMMAND | flags);
    else
      EnableMenuItem(hmenu, static_cast<UINT>(reinterpret_cast<UINT_PTR>(e->nativeHandle)),
                     MF_BYCOMMAND | flags);
    kuxwinRedrawMenuBar(e);
    return;
  }
  HWND w = windowOf(e);
  if (!w) return;
  if (e->kind == kuxKindToggle) {
    if (enable) {
      EnableWindow(w, TRUE);
      kuxEnvSetAttribute(e, "ACTIVE", "YES");
    } else {
      // With IMINACTIVE set, the toggle stays enabled, so only the image marks it inactive.
      if (!KuxGetAttribute(e, "IMINACTIVE")) EnableWindow(w, FALSE);
      kuxEnvSetAttribute(e, "ACTIVE", "NO");
    }
    // Reapplying IMAGE lets showToggleImage choose by the ACTIVE value just stored.
    kuxwinReapplyAttribute(e, "IMAGE");
  } else if (is(e, {kuxKindButton, kuxKindText, kuxKindMultiLine, kuxKindList, kuxKindCanvas,
                    kuxKindDialog, kuxKindFrame})) {
    EnableWindow(w, enable);
  }
}

void setBorder(KuxElement* e, const char*, const char* value) {
  HWND w = windowOf(e);
  if (!w || is(e, {kuxKindDialog, kuxKindHbox, kuxKindVbox, kuxKindFill, kuxKindZbox, kuxKindRadio}))
    return;
  LONG_PTR style = GetWindowLongPtrA(w, GWL_STYLE);
  // Only NO or OFF removes the border; any other value adds it. Hiding and reshowing makes the
  // style change visible.
  style = kuxwinParseBoolean(value) == 0 ? style & ~WS_BORDER : style | WS_BORDER;
  SetWindowLongPtrA(w, GWL_STYLE, style);
  ShowWindow(w, SW_HIDE);
  ShowWindow(w, SW_SHOW);
}

bool ownsWindow(KuxElement* e) {
  return windowOf(e) && !is(e, {kuxKindHbox, kuxKindVbox, kuxKindFill, kuxKindZbox, kuxKindRadio});
}

void setFgColor(KuxElement* e, const char*, const char*) {
  if (ownsWindow(e)) redraw(windowOf(e));
}

void setBgColor(KuxElement* e, const char*, const char*) {
  if (!ownsWindow(e)) return;
  if (is(e, {kuxKindCanvas, kuxKindDialog})) kuxwinSetClassBackground(e);
  redraw(windowOf(e));
}

// Lookup order: NULL or NONE gives no cursor and sets none, then system names, the listed
// resources, any cursor resource by name, an image, and finally the arrow.
HCURSOR cursorOf(KuxElement* e, const char* value, bool* none) {
  struct Named {
    const char* name;
    LPCSTR cursor;
  };
  static const Named system[] = {
      {"ARROW", IDC_ARROW},         {"TEXT", IDC_IBEAM},          {"BUSY", IDC_WAIT},
      {"CROSS", IDC_CROSS},         {"RESIZE_N", IDC_SIZENS},     {"RESIZE_S", IDC_SIZENS},
      {"RESIZE_W", IDC_SIZEWE},     {"RESIZE_E", IDC_SIZEWE},     {"RESIZE_NW", IDC_SIZENWSE},
      {"RESIZE_SE", IDC_SIZENWSE},  {"RESIZE_NE", IDC_SIZENESW},  {"RESIZE_SW", IDC_SIZENESW},
      {"MOVE", IDC_SIZEALL}};
  *none = strcmp(value, "NULL") == 0 || strcmp(value, "NONE") == 0;
  if (*none) return nullptr;
  for (const Named& n : system)
    if (strcmp(value, n.name) == 0) return LoadCursorA(nullptr, n.cursor);
  static const char* const own[][2] = {
      {"PEN", "CURSOR_PEN"}, {"HAND", "CURSOR_HAND"}, {"KUX", "CURSOR_KUX"}};
  for (auto& o : own)
    if (strcmp(value, o[0]) == 0) return LoadCursorA(kuxwinInstance, o[1]);
  if (HCURSOR c = LoadCursorA(kuxwinInstance, value)) return c;
  if (HCURSOR c = kuxwinImageIcon(value, windowOf(e), "CURSOR")) return c;
  return LoadCursorA(nullptr, IDC_ARROW);
}

void setCursor(KuxElement* e, const char*, const char* value) {
  HWND w = windowOf(e);
  if (!w || !value || !is(e, {kuxKindDialog, kuxKindCanvas})) return;
  bool none;
  HCURSOR cursor = cursorOf(e, value, &none);
  // The cursor is set on the window class, so it applies to every window of that class. It is
  // shown at once unless the window is minimized.
  SetClassLongPtrA(w, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(cursor));
  if (!IsIconic(w)) SetCursor(cursor);
}

void setMenu(KuxElement* e, const char*, const char*) {
  HWND w = windowOf(e);
  if (!w || e->kind != kuxKindDialog) return;
  SetMenu(w, kuxwinSetDialogMenu(e));
}

void setSize(KuxElement* e, const char* name, const char*) {
  if (e->kind != kuxKindDialog) return;
  // Setting SIZE removes RASTERSIZE, and setting RASTERSIZE removes SIZE, so the last one set
  // drives the relayout.
  kuxTableRemove(e->env, strcmp(name, "SIZE") == 0 ? "RASTERSIZE" : "SIZE");
  kuxwinRelayout(e);
}

void setTitle(KuxElement* e, const char*, const char* value) {
  if (e->kind == kuxKindItem) {
    auto menu = static_cast<HMENU>(e->nativeHandle);
    if (!menu) return;
    // The label is built from the TITLE attribute, not from the value given, and is set by the
    // item's menuId.
    std::string label = kuxwinMenuLabel(e, KuxGetAttribute(e, "TITLE"));
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE;
    info.fType = MFT_STRING;
    info.dwTypeData = label.data();
    SetMenuItemInfoA(menu, static_cast<UINT>(e->menuId), FALSE, &info);
    return;
  }
  if (is(e, {kuxKindDialog, kuxKindToggle, kuxKindButton, kuxKindFrame, kuxKindLabel}))
    if (HWND w = windowOf(e)) SetWindowTextA(w, value);
}

void setPosX(KuxElement* e, const char*, const char*) {
  // Updates only a canvas with a horizontal scroll style and a nonzero width; setPosY below is the
  // vertical match.
  if (e->kind == kuxKindCanvas && windowOf(e) && e->currentWidth &&
      (GetWindowLongPtrA(windowOf(e), GWL_STYLE) & WS_HSCROLL))
    kuxwinSetScrollbar(e, true);
}

void setPosY(KuxElement* e, const char*, const char*) {
  if (e->kind == kuxKindCanvas && windowOf(e) && e->currentHeight &&
      (GetWindowLongPtrA(windowOf(e), GWL_STYLE) & WS_VSCROLL))
    kuxwinSetScrollbar(e, false);
}

// Inactive toggles show IMINACTIVE, or IMAGE if it is unset. Checked active toggles show IMPRESS
// when set. Otherwise IMAGE is shown, and with no image nothing is sent.
void showToggleImage(KuxElement* e, HWND w) {
  const char* press = KuxGetAttribute(e, "IMPRESS");
  const char* image = KuxGetAttribute(e, "IMAGE");
  const char* active = kuxEnvGetAttribute(e, "ACTIVE");
  const char* shown = image;
  if (active && strcmp(active, "YES") != 0) {
    if (const char* inactive = KuxGetAttribute(e, "IMINACTIVE")) shown = inactive;
  } else if (SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED && press) {
    shown = press;
  }
  if (!shown) return;
  SendMessageA(w, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(kuxwinImageBitmap(shown, w)));
}

void setImage(KuxElement* e, const char*, const char*) {
  HWND w = windowOf(e);
  if (!w) return;
  if (e->kind == kuxKindToggle)
    showToggleImage(e, w);
  else
    InvalidateRect(w, nullptr, FALSE);
}

void setIcon(KuxElement* e, const char*, const char* value) {
  HWND w = windowOf(e);
  if (!w || e->kind != kuxKindDialog) return;
  // The old big icon is cleared first, so a null value leaves none. An image that fails to load
  // falls back to the default application icon.
  SendMessageA(w, WM_SETICON, ICON_BIG, 0);
  if (value) {
    HICON icon = kuxwinImageIcon(value, w, "ICON");
    if (!icon) icon = LoadIconA(nullptr, IDI_APPLICATION);
    SendMessageA(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
  if (IsIconic(w)) RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ERASENOW | RDW_FRAME);
}

void setTopmost(KuxElement* e, const char*, const char*) {
  HWND w = windowOf(e);
  if (!w || e->kind != kuxKindDialog) return;
  // Reads the stored TOPMOST attribute rather than the value given.
  HWND after = kuxGetBoolean(e, "TOPMOST") == 1 ? HWND_TOPMOST : HWND_NOTOPMOST;
  SetWindowPos(w, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void setAlignment(KuxElement* e, const char*, const char*) {
  if (!is(e, {kuxKindHbox, kuxKindVbox, kuxKindZbox})) return;
  KuxElement* dialog = KuxGetDialog(e);
  if (!dialog) return;
  const char* raster = KuxGetAttribute(dialog, "RASTERSIZE");
  // The raster size is stored again unchanged; the copy keeps the text alive while the table
  // replaces it.
  std::string copy = raster ? raster : "";
  KuxStoreAttribute(dialog, "RASTERSIZE", raster ? copy.c_str() : nullptr);
}

void setFullScreen(KuxElement* e, const char*, const char* value) {
  HWND w = windowOf(e);
  if (!w || e->kind != kuxKindDialog) return;
  // BEFOREFULLSCREEN holds the previous window style, cast to a pointer, and its presence marks
  // full screen. Setting YES again while full screen does nothing.
  bool full = kuxTableGet(e->env, "BEFOREFULLSCREEN") != nullptr;
  bool wasVisible = IsWindowVisible(w);
  if (value && strcmp(value, "YES") == 0) {
    if (full) return;
    LONG_PTR style = GetWindowLongPtrA(w, GWL_STYLE);
    kuxEnvSetAttribute(e, "BEFOREFULLSCREEN", reinterpret_cast<const char*>(style));
    // Frame, caption and sizing styles are removed, and the window is sized to the desktop, for
    // example "1920x1080". It is shown again only if it was visible before.
    SetWindowLongPtrA(w, GWL_STYLE, style & ~(WS_BORDER | WS_DLGFRAME | WS_SYSMENU | WS_THICKFRAME));
    RECT desk;
    GetWindowRect(GetDesktopWindow(), &desk);
    ShowWindow(w, SW_HIDE);
    char size[32];
    snprintf(size, sizeof size, "%dx%d", static_cast<int>(desk.right - desk.left),
             static_cast<int>(desk.bottom - desk.top));
    KuxStoreAttribute(e, "RASTERSIZE", size);
    SetWindowPos(w, nullptr, 0, 0, desk.right - desk.left, desk.bottom - desk.top,
                 SWP_FRAMECHANGED | SWP_NOZORDER);
    if (wasVisible) ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
  } else if (full) {
    ShowWindow(w, SW_HIDE);
    // The saved style is restored, the marker cleared and SIZE cleared; hiding first keeps the
    // style change from showing halfway.
    SetWindowLongPtrA(w, GWL_STYLE, reinterpret_cast<LONG_PTR>(kuxTableGet(e->env, "BEFOREFULLSCREEN")));
    kuxEnvSetAttribute(e, "BEFOREFULLSCREEN", nullptr);
    KuxSetAttribute(e, "SIZE", nullptr);
    if (wasVisible) ShowWindow(w, SW_SHOW);
  }
}

void setBringFront(KuxElement* e, const char*, const char* value) {
  HWND w = windowOf(e);
  if (w && e->kind == kuxKindDialog && value && strcmp(value, "YES") == 0) SetForegroundWindow(w);
}

struct Row {
  const char* name;
  Setter setter;
};
// CONID is accepted but does nothing. Each other name maps to the setter kuxwinCallSetter runs for
// it.
constexpr Row kRows[] = {
    {"ACTIVE", setActive},
    {"BORDER", setBorder},
    {"FGCOLOR", setFgColor},
    {"BGCOLOR", setBgColor},
    {"CONID", nullptr},
    {"CURSOR", setCursor},
    {"MENU", setMenu},
    {"SIZE", setSize},
    {"TITLE", setTitle},
    {"VALUE", kuxwinSetValue},
    {"VISIBLE", kuxwinSetVisibleRow},
    {"POSX", setPosX},
    {"POSY", setPosY},
    {"IMAGE", setImage},
    {"MASK", kuxwinSetMask},
    {"NC", kuxwinSetTextRow},
    {"APPEND", kuxwinSetTextRow},
    {"TIP", [](KuxElement* e, const char*, const char* v) { kuxwinSetTip(e, v); }},
    {"TABSIZE", kuxwinSetTextRow},
    {"CARET", kuxwinSetTextRow},
    {"INSERT", kuxwinSetTextRow},
    {"WINFONT", kuxwinSetFontRow},
    {"FONT", kuxwinSetFontRow},
    {"ICON", setIcon},
    {"TOPMOST", setTopmost},
    {"SELECTION", kuxwinSetTextRow},
    {"RASTERSIZE", setSize},
    {"SELECTEDTEXT", kuxwinSetTextRow},
    {"ALIGNMENT", setAlignment},
    {"READONLY", kuxwinSetTextRow},
    {"FULLSCREEN", setFullScreen},
    {"BRINGFRONT", setBringFront},
    {"TRAYIMAGE", kuxwinSetTrayRow},
    {"TRAYTIP", kuxwinSetTrayRow},
    {"TRAY", kuxwinSetTrayRow},
    {"HIDETASKBAR", kuxwinSetTrayRow},
};
// The build fails if a row is added or removed without updating this count.
static_assert(sizeof kRows / sizeof kRows[0] == 36);

}  // namespace

void kuxwinSetAttribute(KuxElement* e, const char* name, const char* value) {
  if (e && name) kuxwinCallSetter(e, name, value);
}

// A name not in the table that begins with an integer sets that list item. For example "3" sets
// item 3, while 0 or a negative number is ignored, and other names are ignored too.
void kuxwinCallSetter(KuxElement* e, const char* name, const char* value) {
  const Row* row = nullptr;
  for (const Row& r : kRows)
    if (strcmp(r.name, name) == 0) row = &r;
  if (row) {
    if (row->setter) row->setter(e, name, value);
  } else {
    int n;
    if (sscanf(name, "%d", &n) != 1) return;
    if (n >= 1) kuxwinSetListItem(e, n, value);
  }
  // Inheritable names, except VISIBLE, pass to each child without its own value, and from there
  // down the tree.
  if (!kuxIsInheritable(name) || strcmp(name, "VISIBLE") == 0) return;
  for (KuxElement* c = e->firstChild; c; c = c->brother)
    if (!kuxTableGet(c->env, name)) kuxwinCallSetter(c, name, value);
}

// Case-insensitive; returns 0 for NO or OFF, 1 for YES or ON, and -1 for null or any other text.
int kuxwinParseBoolean(const char* text) {
  if (!text) return -1;
  if (kuxStrCaseCmp(text, "NO") == 0 || kuxStrCaseCmp(text, "OFF") == 0) return 0;
  if (kuxStrCaseCmp(text, "YES") == 0 || kuxStrCaseCmp(text, "ON") == 0) return 1;
  return -1;
}

int kuxwinGetBoolean(KuxElement* e, const char* name) {
  const char* value = kuxEnvGetAttribute(e, name);
  // An unset attribute falls back to the driver's default value.
  if (!value) value = kuxwinGetDefaultAttribute(e, name);
  return kuxwinParseBoolean(value);
}

bool kuxwinGetColor(KuxElement* e, const char* name, COLORREF* colour) {
  const char* value = KuxGetAttribute(e, name);
  if (!value) return false;
  for (int i = 0; i < 21; ++i)
    if (strcmp(value, kSystemColours[i]) == 0) {
      *colour = GetSysColor(i);
      return true;
    }
  int r = 0, g = 0, b = 0;
  // Other values are read as RGB and packed with red in the low byte; "255 128 0" becomes 0x80FF
  // plus the fixed high bit.
  KuxGetRGB(e, name, &r, &g, &b);
  *colour = static_cast<COLORREF>(r | g << 8 | b << 16 | 0x2000000);
  return true;
}

void kuxwinSetClassBackground(KuxElement* e) {
  HWND w = windowOf(e);
  if (!w) return;
  const char* bg = KuxGetAttribute(e, "BGCOLOR");
  COLORREF colour;
  HBRUSH brush = nullptr;
  if (bg && strcmp(bg, "TRANSPARENT") != 0 && kuxwinGetColor(e, "BGCOLOR", &colour))
    brush = kuxwinBrushOfSlot(kuxwinBrush(colour));
  // The class brush is shared by every window of the class. Null, used when BGCOLOR is absent or
  // TRANSPARENT, leaves the background unerased.
  SetClassLongPtrA(w, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush));
}

void kuxwinApplyCursor(KuxElement* e) { setCursor(e, "CURSOR", kuxEnvGetAttribute(e, "CURSOR")); }

void kuxwinRelayout(KuxElement* e) {
  if (!e->nativeHandle) return;
  // An unmapped element is skipped, and layout runs only when the refresh returns 0.
  if (kuxRefreshDialog(e) == 0) kuxApplyLayout(e);
}

std::string kuxwinToCrLf(const char* text) {
  std::string out;
  if (!text) return out;
  for (const char* t = text; *t; ++t) {
    // A bare newline gains a carriage return: "a\nb" becomes "a\r\nb", while "a\r\nb" stays
    // unchanged.
    if (*t == '\n' && (t == text || t[-1] != '\r')) out += '\r';
    out += *t;
  }
  return out;
}
