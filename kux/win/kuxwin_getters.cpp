// The driver's attribute getters (the live state of native controls) and
// its defaults.
#include <cstdio>
#include <cstring>

#include "kux/win/kuxwin_private.h"

namespace {

using Getter = const char* (*)(KuxElement* e);

// Every getter that builds its text returns a pointer into this buffer. That text stays valid only
// until the next getter call.
std::string buffer;  // the shared text of the getters

const char* text(const std::string& s) {
  buffer = s;
  return buffer.c_str();
}

std::string format(const char* pattern, int a, int b) {
  char out[48];
  snprintf(out, sizeof out, pattern, a, b);
  return out;
}

HWND windowOf(KuxElement* e) { return kuxwinWindow(e); }
bool is(KuxElement* e, std::initializer_list<const char*> kinds) { return kuxwinIsKind(e, kinds); }

bool sizedKind(KuxElement* e) {
  return is(e, {kuxKindButton, kuxKindCanvas, kuxKindToggle, kuxKindFrame, kuxKindLabel,
                kuxKindList, kuxKindMultiLine, kuxKindText, kuxKindDialog});
}

bool beingMapped(KuxElement* e) { return kuxEnvGetAttribute(e, "KUXWIN_IS_MAPPING") != nullptr; }

// A dialog reports its client size, and any other window its full rectangle including borders.
// Elements being mapped are not read.
bool windowSize(KuxElement* e, int* width, int* height) {
  HWND w = windowOf(e);
  if (!w || !sizedKind(e) || beingMapped(e)) return false;
  RECT r;
  if (e->kind == kuxKindDialog)
    GetClientRect(w, &r);
  else
    GetWindowRect(w, &r);
  *width = r.right - r.left;
  *height = r.bottom - r.top;
  return true;
}

std::string windowText(HWND w) {
  int length = GetWindowTextLengthA(w);
  // One extra byte holds GetWindowTextA's terminator. The string is then cut to the number of
  // characters actually copied.
  std::string s(static_cast<size_t>(length) + 1, '\0');
  s.resize(static_cast<size_t>(GetWindowTextA(w, s.data(), length + 1)));
  return s;
}

std::string stripCr(std::string s) {
  // Removing every CR turns the control's CRLF line ends into LF.
  std::erase(s, '\r');
  return s;
}

// The edit subclass sets this attribute while an ACTION callback runs. Text getters then return
// null, and the attribute-level VALUE, CARET and SELECTION are read instead.
bool textIgnored(KuxElement* e) { return KuxGetAttribute(e, "IGNORE_DRIVER_KUXWIN") != nullptr; }

std::string sysColorText(int index) {
  COLORREF c = GetSysColor(index);
  char out[32];
  // The result is three decimal channel values, red, green and blue, separated by spaces.
  snprintf(out, sizeof out, "%d %d %d", GetRValue(c), GetGValue(c), GetBValue(c));
  return out;
}

const char* getSize(KuxElement* e) {
  int w, h;
  if (!windowSize(e, &w, &h)) return nullptr;
  int cw = 0, ch = 0;
  kuxCharSize(e, &cw, &ch);
  if (cw <= 0 || ch <= 0) return nullptr;
  // SIZE is measured in quarters of a character's width and eighths of its height. A 200x30 pixel
  // window with 8x16 characters gives 200*4/8 by 30*8/16, that is "100x15".
  return text(format("%dx%d", w * 4 / cw, h * 8 / ch));
}

const char* getRasterSize(KuxElement* e) {
  int w, h;
  return windowSize(e, &w, &h) ? text(format("%dx%d", w, h)) : nullptr;
}

const char* getDrawSize(KuxElement* e) {
  HWND w = windowOf(e);
  if (e->kind != kuxKindCanvas || !w || beingMapped(e)) return nullptr;
  RECT r;
  GetClientRect(w, &r);
  // The canvas's client area is reported, and its left and top are always 0.
  return text(format("%dx%d", r.right, r.bottom));
}

const char* listValue(KuxElement* e, HWND w) {
  const char* multiple = kuxEnvGetAttribute(e, "MULTIPLE");
  if (multiple && kuxStrCaseCmp(multiple, "YES") == 0) {
    int count = static_cast<int>(SendMessageA(w, LB_GETCOUNT, 0, 0));
    std::string s;
    // A multiple list gives one '+' or '-' per item. For example, three items with only the second
    // selected give "-+-".
    for (int i = 0; i < count; ++i) s += SendMessageA(w, LB_GETSEL, i, 0) > 0 ? '+' : '-';
    return text(s);
  }
  LRESULT at = SendMessageA(w, kuxwinIsDropDown(e) ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
  // A single-selection list gives the 1-based index of its selection. With no selection the
  // message returns -1, which yields "0".
  return text(std::to_string(at + 1));
}

const char* getValue(KuxElement* e) {
  const char* k = e->kind;
  if (k == kuxKindRadio) return kuxwinActiveToggleName(e);
  if (k == kuxKindZbox) {
    // A zbox's own stored VALUE comes first. Without one, the name of its first child is used.
    if (auto* own = static_cast<const char*>(kuxTableGet(e->env, "VALUE"))) return own;
    return e->firstChild ? KuxGetName(e->firstChild) : nullptr;
  }
  if (k == kuxKindItem) {
    if (!e->nativeHandle) return nullptr;
    UINT state = GetMenuState(static_cast<HMENU>(e->nativeHandle), static_cast<UINT>(e->menuId), MF_BYCOMMAND);
    return state == MF_CHECKED ? "ON" : "OFF";
  }
  HWND w = windowOf(e);
  if (!w) return nullptr;
  // Returns null while ACTION runs, so the attribute-level text set by the edit subclass is read
  // instead.
  if (k == kuxKindText || k == kuxKindMultiLine)
    return textIgnored(e) ? nullptr : text(stripCr(windowText(w)));
  if (k == kuxKindToggle) return SendMessageA(w, BM_GETCHECK, 0, 0) ? "ON" : "OFF";
  if (k == kuxKindList) return listValue(e, w);
  return nullptr;
}

const char* getVisible(KuxElement* e) {
  if (!e->nativeHandle) return nullptr;
  // Kinds with a native window report their real visibility. Other kinds report their stored
  // VISIBLE, or YES if none is stored.
  if (sizedKind(e)) return IsWindowVisible(windowOf(e)) ? "YES" : "NO";
  const char* v = kuxEnvGetAttribute(e, "VISIBLE");
  return v ? v : "YES";
}

const char* getActive(KuxElement* e) {
  if (e->kind == kuxKindToggle) return kuxEnvGetAttribute(e, "ACTIVE");
  HWND w = windowOf(e);
  if (!w || !is(e, {kuxKindButton, kuxKindText, kuxKindMultiLine, kuxKindList, kuxKindCanvas}))
    return nullptr;
  return IsWindowEnabled(w) ? "YES" : "NO";
}

const char* getConId(KuxElement* e) {
  char out[32];
  snprintf(out, sizeof out, "%p", e->nativeHandle);
  return text(out);
}

const char* getFgColor(KuxElement* e) {
  if (const char* v = kuxEnvGetAttribute(e, "FGCOLOR")) return v;
  return text(sysColorText(e->kind == kuxKindButton ? COLOR_BTNTEXT : COLOR_WINDOWTEXT));
}

const char* getDropDown(KuxElement* e) {
  HWND w = windowOf(e);
  if (e->kind != kuxKindList || !w) return nullptr;
  char name[10] = "";
  GetClassNameA(w, name, sizeof name);
  // Only the first nine characters of the class name are read. A "combobox" class means a
  // drop-down list.
  return kuxStrCaseCmp(name, "combobox") == 0 ? "YES" : "NO";
}

const char* getWid(KuxElement* e) { return static_cast<const char*>(e->nativeHandle); }

bool selectionRange(KuxElement* e, HWND* w, DWORD* start, DWORD* end) {
  *w = windowOf(e);
  if (!*w || !is(e, {kuxKindText, kuxKindMultiLine}) || textIgnored(e)) return false;
  SendMessageA(*w, EM_GETSEL, reinterpret_cast<WPARAM>(start), reinterpret_cast<LPARAM>(end));
  // Read as a signed int, the end offset must not be negative.
  return static_cast<int>(*end) >= 0;
}

void indexToLineCol(HWND w, int index, int* line, int* column) {
  int count = static_cast<int>(SendMessageA(w, EM_GETLINECOUNT, 0, 0));
  int n = 1;
  while (n < count && SendMessageA(w, EM_LINEINDEX, n, 0) <= index) ++n;
  *line = n;
  *column = index - static_cast<int>(SendMessageA(w, EM_LINEINDEX, n - 1, 0)) + 1;
}

const char* getCaret(KuxElement* e) {
  HWND w;
  DWORD start, end;
  if (!selectionRange(e, &w, &start, &end)) return nullptr;
  if (e->kind == kuxKindText) return text(std::to_string(start + 1));
  // A wParam of -1 refers to the line holding the caret or selection. Both line and column are
  // 1-based.
  int line = static_cast<int>(SendMessageA(w, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0)) + 1;
  int column = static_cast<int>(start) - static_cast<int>(SendMessageA(w, EM_LINEINDEX, static_cast<WPARAM>(-1), 0)) + 1;
  return text(format("%i,%i", line, column));
}

const char* getSelection(KuxElement* e) {
  HWND w;
  DWORD start, end;
  if (!selectionRange(e, &w, &start, &end)) return nullptr;
  // A single line gives its 1-based start and end as "start:end". Text from offset 0 to 3 gives
  // "1:4".
  if (e->kind == kuxKindText) return text(format("%i:%i", start + 1, end + 1));
  int l1, c1, l2, c2;
  indexToLineCol(w, static_cast<int>(start), &l1, &c1);
  indexToLineCol(w, static_cast<int>(end), &l2, &c2);
  return text(format("%i,%i", l1, c1) + ":" + format("%i,%i", l2, c2));
}

const char* getSelectedText(KuxElement* e) {
  HWND w;
  DWORD start, end;
  if (!selectionRange(e, &w, &start, &end)) return nullptr;
  std::string all = windowText(w);
  // Offsets beyond the text are clamped to its length, so substr never starts past the end.
  if (start > all.size()) start = static_cast<DWORD>(all.size());
  if (end > all.size()) end = static_cast<DWORD>(all.size());
  return text(stripCr(all.substr(start, end > start ? end - start : 0)));
}

const char* getWinFont(KuxElement* e) { return kuxEnvGetAttribute(e, "WINFONT"); }

const char* getPosition(KuxElement* e, bool x) {
  HWND w = windowOf(e);
  if (!w) return nullptr;
  int value;
  if (e->kind == kuxKindDialog) {
    WINDOWPLACEMENT p{};
    p.length = sizeof p;
    if (!GetWindowPlacement(w, &p)) return nullptr;
    // A maximized dialog reports 0. Any other dialog reports its restored position, which holds
    // even while it is minimized.
    value = p.showCmd == SW_SHOWMAXIMIZED ? 0 : x ? p.rcNormalPosition.left : p.rcNormalPosition.top;
  } else {
    RECT r;
    if (!GetWindowRect(w, &r)) return nullptr;
    value = x ? r.left : r.top;
  }
  return text(std::to_string(value));
}
const char* getX(KuxElement* e) { return getPosition(e, true); }
const char* getY(KuxElement* e) { return getPosition(e, false); }

const char* getFullScreen(KuxElement* e) {
  // FULLSCREEN is YES exactly while the saved BEFOREFULLSCREEN entry exists.
  return kuxTableGet(e->env, "BEFOREFULLSCREEN") ? "YES" : "NO";
}

const char* defaultBgColor(KuxElement* e) {
  if (is(e, {kuxKindButton, kuxKindImage})) return text(sysColorText(COLOR_BTNFACE));
  if (is(e, {kuxKindDialog, kuxKindFrame, kuxKindLabel, kuxKindToggle})) {
    const char* index = KuxGetGlobal("WIN_DLGBGCOLOR");
    // Uses the colour index stored by the driver's openFinish, or COLOR_BTNFACE if that global is
    // not set.
    return text(sysColorText(index ? atoi(index) : COLOR_BTNFACE));
  }
  if (is(e, {kuxKindText, kuxKindMultiLine, kuxKindList})) return text(sysColorText(COLOR_WINDOW));
  if (e->kind == kuxKindCanvas) return "TRANSPARENT";
  return nullptr;
}

const char* defaultExpand(KuxElement* e) {
  return is(e, {kuxKindCanvas, kuxKindFill, kuxKindFrame, kuxKindHbox, kuxKindRadio, kuxKindVbox,
                kuxKindZbox})
             ? "YES"
             : "NO";
}

// A row pairs a live getter with a default. When both defaults are present, defaultGetter takes
// precedence over defaultText.
struct Row {
  const char* name;
  Getter getter;
  const char* defaultText;
  Getter defaultGetter;
};
constexpr Row kRows[] = {
    {"SIZE", getSize, nullptr, nullptr},
    {"VALUE", getValue, nullptr, nullptr},
    {"VISIBLE", getVisible, nullptr, nullptr},
    {"ACTIVE", getActive, "YES", nullptr},
    {"POSY", nullptr, "0.0", nullptr},
    {"POSX", nullptr, "0.0", nullptr},
    {"MULTIPLE", nullptr, "NO", nullptr},
    {"CONID", getConId, nullptr, nullptr},
    {"DRAWSIZE", getDrawSize, nullptr, nullptr},
    {"IMAGE", nullptr, nullptr, nullptr},
    {"IMINACTIVE", nullptr, nullptr, nullptr},
    {"IMPRESS", nullptr, nullptr, nullptr},
    {"BGCOLOR", nullptr, nullptr, defaultBgColor},
    {"FGCOLOR", getFgColor, nullptr, nullptr},
    {"CURSOR", nullptr, "ARROW", nullptr},
    {"TITLE", nullptr, nullptr, nullptr},
    {"NC", nullptr, "32767", nullptr},
    {"ICON", nullptr, nullptr, nullptr},
    {"KEY", nullptr, nullptr, nullptr},
    {"MENU", nullptr, nullptr, nullptr},
    {"DROPDOWN", getDropDown, "NO", nullptr},
    {"VERTICAL", nullptr, "NO", nullptr},
    {"MIN", nullptr, "0.0", nullptr},
    {"MAX", nullptr, "1.0", nullptr},
    {"BORDER", nullptr, "YES", nullptr},
    {"XMIN", nullptr, "0.0", nullptr},
    {"XMAX", nullptr, "1.0", nullptr},
    {"YMAX", nullptr, "1.0", nullptr},
    {"YMIN", nullptr, "0.0", nullptr},
    {"DY", nullptr, "0.1", nullptr},
    {"DX", nullptr, "0.1", nullptr},
    {"WID", getWid, nullptr, nullptr},
    {"SCROLLBAR", nullptr, "NO", nullptr},
    {"CARET", getCaret, nullptr, nullptr},
    {"EXPAND", nullptr, nullptr, defaultExpand},
    {"FONT", getWinFont, nullptr, nullptr},
    {"WINFONT", getWinFont, nullptr, nullptr},
    {"X", getX, nullptr, nullptr},
    {"Y", getY, nullptr, nullptr},
    {"SELECTEDTEXT", getSelectedText, nullptr, nullptr},
    {"SELECTION", getSelection, nullptr, nullptr},
    {"RASTERSIZE", getRasterSize, nullptr, nullptr},
    {"FULLSCREEN", getFullScreen, nullptr, nullptr},
};
// Adding or removing a row requires this count to be updated too.
static_assert(sizeof kRows / sizeof kRows[0] == 43);

// A linear search that ignores case and returns the first matching row.
const Row* find(const char* name) {
  for (const Row& r : kRows)
    if (kuxStrCaseCmp(r.name, name) == 0) return &r;
  return nullptr;
}

KuxElement* activeToggle(KuxElement* e) {
  // Searches depth-first through frames and boxes, in child order. Returns the first checked
  // toggle, or null if none is checked.
  for (KuxElement* c = e->firstChild; c; c = c->brother) {
    if (c->kind == kuxKindToggle) {
      HWND w = windowOf(c);
      if (w && SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED) return c;
    } else if (is(c, {kuxKindFrame, kuxKindHbox, kuxKindVbox, kuxKindZbox})) {
      if (KuxElement* t = activeToggle(c)) return t;
    }
  }
  return nullptr;
}

}  // namespace

const char* kuxwinGetAttribute(KuxElement* e, const char* name) {
  if (!e || !name) return nullptr;
  const Row* row = find(name);
  // Names not in the table, and rows without a live getter, return null.
  return row && row->getter ? row->getter(e) : nullptr;
}

const char* kuxwinGetDefaultAttribute(KuxElement* e, const char* name) {
  if (!e || !name) return nullptr;
  const Row* row = find(name);
  if (!row) return nullptr;
  return row->defaultGetter ? row->defaultGetter(e) : row->defaultText;
}

// Returns the shared getter buffer, with the same lifetime as the other getters' texts.
const char* kuxwinTempText(const std::string& s) { return text(s); }

KuxElement* kuxwinActiveToggle(KuxElement* radio) { return activeToggle(radio); }

const char* kuxwinActiveToggleName(KuxElement* radio) {
  KuxElement* t = activeToggle(radio);
  return t ? KuxGetName(t) : nullptr;
}
