// The driver's map: one native object per element kind, the toolkit's window
// classes, control ids and the table from windows to elements.
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "kux/win/kuxw_focus.h"
#include "kux/win/kuxwin_private.h"

// The window that new controls are created in: kuxwinMap sets it to a dialog's window only while
// that dialog's children are mapped and resets it to null afterwards. Boxes, fills, zboxes and
// radios store it as their own native handle.
HWND kuxwinParentWindow;
KuxElement* kuxwinParentElement;
// The first toggle mapped since mapRadio set groupStyle. It is cleared again as soon as any toggle
// is checked by its own VALUE, so mapRadio can tell whether it still has to check one.
KuxElement* kuxwinFirstToggle;

namespace {

// The table from each window created here to its element; every lookup goes through
// kuxwinElementFromHwnd.
std::unordered_map<HWND, KuxElement*> windowTable;
// Incremented before each control is created, so the first control gets child id 51.
int controlId = 50;
// mapRadio switches these to radio-button style and WS_GROUP while it maps its children.
// toggleInitValue clears groupStyle on the first toggle, so only that toggle starts the group.
DWORD toggleStyle = BS_AUTOCHECKBOX;
DWORD groupStyle = 0;
// Counters that give each registered class a distinct name, for example KUX0, KUX1 or KUXCnv0.
int dialogClasses = 0;
int canvasClasses = 0;

// A system control class and the name under which kuxwinRegisterControlClasses registers a copy of
// it with the toolkit's instance.
struct ControlClass {
  const char *system, *own;
};
constexpr ControlClass kControlClasses[] = {
    {"EDIT", "KUXEDIT"}, {"BUTTON", "KUXBUTTON"}, {"STATIC", "KUXSTATIC"}, {"LISTBOX", "KUXLISTBOX"}};

const char* got(KuxElement* e, const char* name) { return KuxGetAttribute(e, name); }
const char* table(KuxElement* e, const char* name) { return kuxEnvGetAttribute(e, name); }
// False when the attribute is unset; otherwise an exact, case-sensitive match.
bool gotIs(KuxElement* e, const char* name, const char* value) {
  const char* v = got(e, name);
  return v && strcmp(v, value) == 0;
}
// isYes and isNo test for exactly 1 and 0, so any other kuxGetBoolean result satisfies neither.
// visibility therefore hides a control only on an explicit no.
bool isYes(KuxElement* e, const char* name) { return kuxGetBoolean(e, name) == 1; }
bool isNo(KuxElement* e, const char* name) { return kuxGetBoolean(e, name) == 0; }
DWORD visibility(KuxElement* e) { return isNo(e, "VISIBLE") ? 0 : WS_VISIBLE; }

// ARIGHT and ACENTER map to the static right and center bits, which have the same values as the
// edit ES_RIGHT and ES_CENTER bits. That lets mapText use them too. Any other value, or none,
// gives 0 (left).
DWORD alignmentStyle(KuxElement* e) {
  const char* a = got(e, "ALIGNMENT");
  if (!a) return 0;
  if (strcmp(a, "ARIGHT") == 0) return SS_RIGHT;
  if (strcmp(a, "ACENTER") == 0) return SS_CENTER;
  return 0;
}

void setNative(KuxElement* e, void* handle) { e->nativeHandle = handle; }

// Creates a child of kuxwinParentWindow at the element's position. The window goes into the table
// only if creation succeeded, but the handle is stored on the element either way, so a failed
// creation leaves nativeHandle null.
HWND createControl(KuxElement* e, DWORD exStyle, const char* className, const char* name,
                   DWORD style, int width, int height) {
  ++controlId;
  HWND w = CreateWindowExA(exStyle, className, name, style, e->x, e->y, width, height,
                           kuxwinParentWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
                           kuxwinInstance, nullptr);
  if (w) kuxwinHwndTableAdd(w, e);
  setNative(e, w);
  return w;
}
HWND createControl(KuxElement* e, DWORD exStyle, const char* className, const char* name,
                   DWORD style) {
  return createControl(e, exStyle, className, name, style, e->currentWidth, e->currentHeight);
}

// Only an explicit ACTIVE of 0 disables the window; a null window is skipped.
void disableWhenInactive(KuxElement* e, HWND w) {
  if (w && kuxwinGetBoolean(e, "ACTIVE") == 0) EnableWindow(w, FALSE);
}

// The attribute holds the name of an image element. An image that is not mapped yet is mapped
// here, so it has a native handle before the control that shows it is created.
void mapNamedImage(KuxElement* e, const char* attribute) {
  const char* name = got(e, attribute);
  KuxElement* image = name ? KuxGetHandle(name) : nullptr;
  if (image && image->kind == kuxKindImage && !image->nativeHandle) kuxwinMapElement(image);
}

WNDCLASSA classTemplate(UINT style, WNDPROC procedure, HBRUSH background, const char* name) {
  WNDCLASSA c{};
  c.style = style;
  c.lpfnWndProc = procedure;
  c.hInstance = kuxwinInstance;
  c.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  c.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  c.hbrBackground = background;
  c.lpszClassName = name;
  return c;
}

// Each dialog gets a class of its own. Its background brush is the system colour index plus one,
// which is how Windows accepts a colour index as a class brush. The index comes from the global
// WIN_DLGBGCOLOR read with atoi, or defaults to COLOR_BTNFACE.
std::string registerDialogClass(KuxElement* dialog) {
  std::string name = "KUX" + std::to_string(dialogClasses++);
  UINT style = CS_OWNDC | CS_PARENTDC;
  if (kuxGetBoolean(dialog, "WIN_SAVEBITS") != 0) style |= CS_SAVEBITS;
  const char* index = KuxGetGlobal("WIN_DLGBGCOLOR");
  int colour = index ? atoi(index) : COLOR_BTNFACE;
  WNDCLASSA c = classTemplate(style, kuxwinDialogProc,
                              reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(colour + 1)), name.c_str());
  c.hIcon = nullptr;
  RegisterClassA(&c);
  return name;
}

// No background brush is set here; kuxwinSetClassBackground sets it once the window exists.
// CS_DBLCLKS lets kuxwinCanvasProc receive double-click messages.
std::string registerCanvasClass() {
  std::string name = "KUXCnv" + std::to_string(canvasClasses++);
  WNDCLASSA c = classTemplate(CS_CLASSDC | CS_DBLCLKS, kuxwinCanvasProc, nullptr, name.c_str());
  RegisterClassA(&c);
  return name;
}

// ---- Per-kind makers -------------------------------------------------------------

void mapButton(KuxElement* e) {
  for (const char* a : {"IMAGE", "IMINACTIVE", "IMPRESS"}) mapNamedImage(e, a);
  DWORD style = WS_CHILD | WS_TABSTOP | visibility(e);
  // A button with an image or a background colour is owner-drawn.
  if (got(e, "IMAGE") || got(e, "BGCOLOR")) style |= BS_OWNERDRAW;
  HWND w = createControl(e, 0, "KUXBUTTON", got(e, "TITLE"), style);
  if (!w) return;
  // The replaced procedure is saved under this attribute, where kuxwinSavedProc finds it.
  kuxwinSubclass(e, "__KUXWIN_BUTTONOLDPROC__", kuxwinButtonProc);
  disableWhenInactive(e, w);
}

// SCROLLBAR=YES gives both bars. Otherwise each axis is added on its own; for example SBH=YES with
// SCROLLBAR=VERTICAL also gives both.
DWORD scrollStyle(KuxElement* e) {
  if (gotIs(e, "SCROLLBAR", "YES")) return WS_HSCROLL | WS_VSCROLL;
  DWORD style = 0;
  if (gotIs(e, "SBH", "YES") || gotIs(e, "SCROLLBAR", "HORIZONTAL")) style |= WS_HSCROLL;
  if (gotIs(e, "SBV", "YES") || gotIs(e, "SCROLLBAR", "VERTICAL")) style |= WS_VSCROLL;
  return style;
}

void mapCanvas(KuxElement* e) {
  DWORD style = WS_CHILD | WS_TABSTOP | visibility(e) | scrollStyle(e);
  if (isYes(e, "BORDER")) style |= WS_BORDER;
  std::string className;
  // On remapping, the existing window's class name is reused instead of registering another class.
  // Names such as KUXCnv12 fit in the buffer.
  if (HWND old = kuxwinWindow(e)) {
    char buffer[31] = "";
    GetClassNameA(old, buffer, sizeof buffer);
    className = buffer;
  } else {
    className = registerCanvasClass();
  }
  HWND w = createControl(e, 0, className.c_str(), "canvas", style);
  if (!w) return;
  kuxwinSetClassBackground(e);
  kuxwinApplyCursor(e);
  // Each axis with a scroll bar has it set up through kuxwinSetScrollbar; an axis without one has
  // its position stored as "0.0".
  for (bool horizontal : {true, false}) {
    if (scrollStyle(e) & (horizontal ? WS_HSCROLL : WS_VSCROLL))
      kuxwinSetScrollbar(e, horizontal);
    else
      kuxEnvStoreAttribute(e, horizontal ? "POSX" : "POSY", "0.0");
  }
  disableWhenInactive(e, w);
  DragAcceptFiles(w, got(e, "DROPFILES_CB") ? TRUE : FALSE);
}

void mapFrame(KuxElement* e) {
  const char* title = table(e, "TITLE");
  // A frame with a TITLE becomes a group-box button; one without a title becomes an etched static
  // frame.
  HWND w = title ? createControl(e, 0, "KUXBUTTON", title, WS_CHILD | visibility(e) | BS_GROUPBOX)
                 : createControl(e, 0, "KUXSTATIC", nullptr, WS_CHILD | visibility(e) | SS_ETCHEDFRAME);
  if (!w) return;
  disableWhenInactive(e, w);
  if (gotIs(e, "CLIPCHILDREN", "YES")) kuxwinSubclass(e, "__KUXWIN_FRAMEOLDPROC__", kuxwinFrameProc);
}

void mapLabel(KuxElement* e) {
  mapNamedImage(e, "IMAGE");
  bool image = got(e, "IMAGE") != nullptr;
  DWORD style = WS_CHILD | visibility(e) | alignmentStyle(e) | (image ? BS_OWNERDRAW : 0);
  // A label with an image is an owner-drawn button. It is disabled so that it does not react to
  // clicks as a button would.
  HWND w = createControl(e, 0, image ? "KUXBUTTON" : "KUXSTATIC", got(e, "TITLE"), style);
  if (w && image) EnableWindow(w, FALSE);
}

void mapList(KuxElement* e) {
  bool dropDown = gotIs(e, "DROPDOWN", "YES");
  HWND w;
  if (dropDown) {
    DWORD style = WS_CHILD | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST |
                  (kuxwinGetBoolean(e, "VISIBLE") == 0 ? 0 : WS_VISIBLE);
    // The drop-down is created with default width and height rather than the element's current
    // size.
    w = createControl(e, 0, "COMBOBOX", "kuxcombo", style, CW_USEDEFAULT, CW_USEDEFAULT);
  } else {
    DWORD style = WS_CHILD | WS_VSCROLL | WS_BORDER | WS_TABSTOP | LBS_NOTIFY | visibility(e);
    if (isYes(e, "MULTIPLE")) style |= LBS_EXTENDEDSEL;
    w = createControl(e, WS_EX_CLIENTEDGE, "KUXLISTBOX", "kuxlistbox", style);
  }
  if (!w) return;
  UINT add = dropDown ? CB_ADDSTRING : LB_ADDSTRING;
  // Items are read from attributes "1", "2" and so on, up to the first missing one. With 1, 2 and
  // 4 set, only two items are added.
  for (int n = 1;; ++n) {
    const char* item = table(e, std::to_string(n).c_str());
    if (!item) break;
    SendMessageA(w, add, 0, reinterpret_cast<LPARAM>(item));
  }
  // Without a VALUE, a drop-down selects its first item and a plain list selects nothing.
  if (const char* value = table(e, "VALUE"))
    kuxwinListApplyValue(e, w, value);
  else if (dropDown)
    SendMessageA(w, CB_SETCURSEL, 0, 0);
  disableWhenInactive(e, w);
}

void mapText(KuxElement* e, bool multiline) {
  DWORD style = WS_CHILD | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_TABSTOP | alignmentStyle(e) |
                visibility(e);
  const char* border = table(e, "BORDER");
  // The border is dropped only when BORDER is exactly "NO".
  if (!border || strcmp(border, "NO") != 0) style |= WS_BORDER;
  if (isYes(e, "READONLY")) style |= ES_READONLY;
  if (multiline) style |= ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL | WS_HSCROLL;
  // The value gets CR LF line endings before it becomes the edit's text.
  std::string text = kuxwinToCrLf(table(e, "VALUE"));
  HWND w = createControl(e, WS_EX_CLIENTEDGE, "KUXEDIT", text.c_str(), style);
  if (!w) return;
  kuxwinSubclass(e, "__KUXWIN_TEXTOLDPROC__", kuxwinTextProc);
  if (const char* nc = table(e, "NC")) SendMessageA(w, EM_LIMITTEXT, atoi(nc), 0);
  disableWhenInactive(e, w);
  // TABSIZE is reapplied only after the multiline edit exists, because the setter needs its
  // window.
  if (multiline && table(e, "TABSIZE")) kuxwinReapplyAttribute(e, "TABSIZE");
}

// Runs once the toggle's window exists. With VALUE ON, the toggle recorded in WIN_LASTTOGGLE is
// unchecked first, so only one toggle stays checked.
void toggleInitValue(KuxElement* e, HWND w) {
  if (groupStyle) {
    groupStyle = 0;
    kuxwinFirstToggle = e;
  }
  const char* value = table(e, "VALUE");
  if (!value || strcmp(value, "ON") != 0) return;
  auto* last = reinterpret_cast<KuxElement*>(const_cast<char*>(table(e, "WIN_LASTTOGGLE")));
  if (HWND lastWindow = last ? kuxwinWindow(last) : nullptr)
    SendMessageA(lastWindow, BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageA(w, BM_SETCHECK, BST_CHECKED, 0);
  kuxEnvSetAttribute(e, "WIN_LASTTOGGLE", reinterpret_cast<const char*>(e));
  kuxwinFirstToggle = nullptr;
}

void mapToggle(KuxElement* e) {
  for (const char* a : {"IMAGE", "IMINACTIVE", "IMPRESS"}) mapNamedImage(e, a);
  // toggleStyle is restored after mapping, so any change made while this toggle is mapped does not
  // carry over to later toggles.
  DWORD savedToggleStyle = toggleStyle;
  DWORD style = WS_CHILD | WS_TABSTOP | visibility(e) | groupStyle | toggleStyle;
  // An image toggle is a push-like bitmap button, and IMPRESS makes it flat.
  if (got(e, "IMAGE")) style |= BS_BITMAP | BS_PUSHLIKE;
  if (got(e, "IMPRESS")) style |= BS_FLAT;
  HWND w = createControl(e, 0, "KUXBUTTON", got(e, "TITLE"), style);
  if (w) {
    if (got(e, "IMINACTIVE")) kuxwinSubclass(e, "KUXWIN_OLDPROC", kuxwinInactiveProc);
    toggleInitValue(e, w);
    // IMAGE and ACTIVE are reapplied after the check state is set.
    kuxwinReapplyAttribute(e, "IMAGE");
    kuxwinReapplyAttribute(e, "ACTIVE");
  }
  toggleStyle = savedToggleStyle;
}

void mapDialog(KuxElement* e) {
  HMENU menu = kuxwinSetDialogMenu(e);
  bool caption = table(e, "TITLE") != nullptr;
  DWORD style = 0;
  // Any box attribute whose boolean is not 0 sets its bit. MAXBOX, MINBOX and MENUBOX also require
  // a caption; RESIZE does not.
  auto box = [&](const char* name, DWORD bit, bool setsCaption) {
    if (kuxGetBoolean(e, name) != 0) {
      style |= bit;
      caption = caption || setsCaption;
    }
  };
  box("MAXBOX", WS_MAXIMIZEBOX, true);
  box("MINBOX", WS_MINIMIZEBOX, true);
  box("MENUBOX", WS_SYSMENU, true);
  box("RESIZE", WS_THICKFRAME, false);
  if (isNo(e, "ACTIVE")) style |= WS_DISABLED;
  bool border = isYes(e, "BORDER") || caption;
  HWND owner = nullptr;
  const char* parentName = got(e, "PARENTDIALOG");
  KuxElement* parent = parentName ? KuxGetHandle(parentName) : nullptr;
  // A parent dialog is mapped first so it has a window that can own this one. Without a parent and
  // with a caption, no WS_POPUP is set, so the window is an overlapped one, which CreateWindowEx
  // gives a caption.
  if (parent && parent->kind == kuxKindDialog) {
    if (!parent->nativeHandle) KuxMap(parent);
    owner = kuxwinWindow(parent);
    style |= WS_POPUP | (caption ? WS_CAPTION : border ? WS_BORDER : 0);
  } else if (!caption) {
    style |= WS_POPUP | (border ? WS_BORDER : 0);
  }
  // NATIVEPARENT holds a window handle as its pointer value; it is used as the owner only when
  // there is no parent dialog.
  if (!owner) owner = reinterpret_cast<HWND>(const_cast<char*>(got(e, "NATIVEPARENT")));
  DWORD exStyle = isYes(e, "TOOLBOX") && owner ? WS_EX_TOOLWINDOW : 0;
  std::string className = registerDialogClass(e);
  if (gotIs(e, "CLIPCHILDREN", "YES")) style |= WS_CLIPCHILDREN;
  style |= WS_CLIPSIBLINGS;
  // The requested size is the client size plus the dialog's decorations.
  HWND w = CreateWindowExA(exStyle, className.c_str(), table(e, "TITLE"), style, CW_USEDEFAULT,
                           CW_USEDEFAULT, kuxDialogDecorWidth(e) + e->currentWidth,
                           kuxDialogDecorHeight(e) + e->currentHeight, owner, menu, kuxwinInstance,
                           nullptr);
  setNative(e, w);
  if (!w) return;
  kuxwinHwndTableAdd(w, e);
  DragAcceptFiles(w, got(e, "DROPFILES_CB") ? TRUE : FALSE);
  kuxwinSetClassBackground(e);
  kuxwinApplyCursor(e);
  // The tray attributes are reapplied only once the dialog's window exists.
  for (const char* name : {"TRAY", "TRAYTIP", "TRAYIMAGE"}) kuxwinReapplyAttribute(e, name);
}

// The radio takes the parent's window as its handle. Its children are mapped with radio style and
// WS_GROUP, and the checkbox defaults are restored afterwards.
void mapRadio(KuxElement* e) {
  toggleStyle = BS_AUTORADIOBUTTON;
  groupStyle = WS_GROUP;
  setNative(e, kuxwinParentWindow);
  kuxwinFirstToggle = nullptr;
  if (e->firstChild) kuxwinMapElement(e->firstChild);
  toggleStyle = BS_AUTOCHECKBOX;
  groupStyle = 0;
  kuxEnvSetAttribute(e, "WIN_RADIO", reinterpret_cast<const char*>(e));
  KuxElement* checked = nullptr;
  // Still set means no child toggle checked itself. In that case the toggle named by the radio's
  // VALUE is checked, or the first toggle when VALUE names no toggle.
  if (kuxwinFirstToggle) {
    const char* value = table(e, "VALUE");
    checked = value ? KuxGetHandle(value) : nullptr;
    if (!checked || checked->kind != kuxKindToggle) checked = kuxwinFirstToggle;
    if (HWND w = kuxwinWindow(checked)) SendMessageA(w, BM_SETCHECK, BST_CHECKED, 0);
  } else {
    // The checked toggle itself: it may have no registered name.
    checked = kuxwinActiveToggle(e);
  }
  kuxwinFirstToggle = nullptr;
  if (!checked) return;
  // The checked toggle is recorded on the radio so a later check can uncheck it.
  kuxEnvSetAttribute(e, "WIN_LASTTOGGLE", reinterpret_cast<const char*>(checked));
  kuxwinReapplyAttribute(checked, "IMAGE");
}

void mapChildren(KuxElement* e) {
  for (KuxElement* c = e->firstChild; c; c = c->brother) kuxwinMapElement(c);
}

// False when the zbox has nothing to show (then nothing at all is mapped).
bool mapZbox(KuxElement* e) {
  // With no VALUE, the first child's name decides which child is shown.
  const char* value = got(e, "VALUE");
  if (!value && e->firstChild) value = KuxGetName(e->firstChild);
  if (!value) return false;
  setNative(e, kuxwinParentWindow);
  std::string shown = value;
  kuxEnvStoreAttribute(e, "DRV_ZBOX_OLDVALUE", shown.c_str());
  KuxElement* named = KuxGetHandle(shown.c_str());
  // Every other child is marked invisible before mapping, so visibility creates its windows
  // hidden.
  for (KuxElement* c = e->firstChild; c; c = c->brother)
    if (c != named) kuxEnvSetAttribute(c, "VISIBLE", "NO");
  mapChildren(e);
  return true;
}

// Runs after every kind's maker, except for colours, unknown kinds and an empty zbox.
void commonSteps(KuxElement* e) {
  kuxwinMapFontAttribute(e);
  kuxwinMapFont(e);
  kuxwinReapplyAttribute(e, "ICON");
  kuxwinTipMap(e);
  kuxwinCallSetter(e, "TOPMOST", got(e, "TOPMOST"));
  kuxwinReapplyAttribute(e, "FULLSCREEN");
}

}  // namespace

// Kinds are compared by pointer, so only the kuxKind constants themselves match; an equal string
// stored at another address does not.
bool kuxwinIsKind(KuxElement* e, std::initializer_list<const char*> kinds) {
  if (!e) return false;
  for (const char* k : kinds)
    if (e->kind == k) return true;
  return false;
}

// Images, menus, items, separators, colours and key actions have handles that are not windows, so
// they get null. Boxes get their parent's window.
HWND kuxwinWindow(KuxElement* e) {
  if (!e || !e->nativeHandle) return nullptr;
  if (kuxwinIsKind(e, {kuxKindImage, kuxKindMenu, kuxKindItem, kuxKindSubmenu, kuxKindSeparator,
                       kuxKindColor, kuxKindKeyAction}))
    return nullptr;
  return static_cast<HWND>(e->nativeHandle);
}

void kuxwinMap(KuxElement* e) {
  const char* k = e->kind;
  if (k == kuxKindColor) return;
  if (k == kuxKindImage) {
    kuxwinMapImage(e);
  } else if (k == kuxKindButton) {
    mapButton(e);
  } else if (k == kuxKindCanvas) {
    mapCanvas(e);
  } else if (k == kuxKindFrame) {
    // The frame's children are created in the same parent window as the frame, not inside it.
    mapFrame(e);
    if (e->firstChild) kuxwinMapElement(e->firstChild);
  } else if (k == kuxKindLabel) {
    mapLabel(e);
    kuxwinMapFontAttribute(e);
  } else if (k == kuxKindList) {
    mapList(e);
  } else if (k == kuxKindText || k == kuxKindMultiLine) {
    mapText(e, k == kuxKindMultiLine);
  } else if (k == kuxKindToggle) {
    mapToggle(e);
  } else if (k == kuxKindDialog) {
    mapDialog(e);
    // The parent globals hold the dialog only while its children are mapped, and are null
    // afterwards.
    kuxwinParentWindow = kuxwinWindow(e);
    kuxwinParentElement = e;
    if (e->firstChild) kuxwinMapElement(e->firstChild);
    kuxwinParentWindow = nullptr;
    kuxwinParentElement = nullptr;
  } else if (k == kuxKindMenu) {
    setNative(e, CreateMenu());
    kuxwinMapMenuItems(e);
  } else if (k == kuxKindHbox || k == kuxKindVbox) {
    setNative(e, kuxwinParentWindow);
    mapChildren(e);
  } else if (k == kuxKindFill) {
    setNative(e, kuxwinParentWindow);
  } else if (k == kuxKindZbox) {
    if (!mapZbox(e)) return;
  } else if (k == kuxKindRadio) {
    mapRadio(e);
  } else {
    return;
  }
  commonSteps(e);
}

// The old procedure pointer is stored as the attribute's value itself and read back by
// kuxwinSavedProc under the same name.
void kuxwinSubclass(KuxElement* e, const char* savedAs, WNDPROC procedure) {
  HWND w = kuxwinWindow(e);
  LONG_PTR old = SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
  kuxEnvSetAttribute(e, savedAs, reinterpret_cast<const char*>(old));
}

WNDPROC kuxwinSavedProc(KuxElement* e, const char* savedAs) {
  return reinterpret_cast<WNDPROC>(const_cast<char*>(kuxEnvGetAttribute(e, savedAs)));
}

void kuxwinReapplyAttribute(KuxElement* e, const char* name) {
  const char* value = kuxEnvGetAttribute(e, name);
  if (!value) return;
  // The value is copied before the setter is called, so the setter never gets a pointer into the
  // attribute it may be writing.
  std::string copy = value;
  kuxwinCallSetter(e, name, copy.c_str());
}

void kuxwinRegisterControlClasses() {
  for (const ControlClass& c : kControlClasses) {
    WNDCLASSEXA info{};
    info.cbSize = sizeof info;
    // A null instance looks up the system classes. A class that is not found is skipped, and its
    // KUX copy is never registered.
    if (!GetClassInfoExA(nullptr, c.system, &info)) continue;
    info.hInstance = kuxwinInstance;
    info.lpszClassName = c.own;
    RegisterClassExA(&info);
  }
}

void kuxwinUnregisterControlClasses() {
  for (const ControlClass& c : kControlClasses) UnregisterClassA(c.own, kuxwinInstance);
}

// ---- Window table ------------------------------------------------------------------

void kuxwinHwndTableAdd(HWND window, KuxElement* e) { windowTable[window] = e; }

void kuxwinHwndTableRemove(KuxElement* e) {
  HWND w = kuxwinWindow(e);
  auto at = windowTable.find(w);
  // The entry is removed only if it still points to this element, so a handle already reused by
  // another element keeps its entry.
  if (at != windowTable.end() && at->second == e) windowTable.erase(at);
}

void kuxwinHwndTableClear() { windowTable.clear(); }

KuxElement* kuxwinElementFromHwnd(HWND window) {
  if (!window || !IsWindow(window)) return nullptr;
  // Windows of other threads, unknown windows and entries whose element has no kind all give null.
  if (GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) return nullptr;
  auto at = windowTable.find(window);
  if (at == windowTable.end() || !at->second->kind) return nullptr;
  return at->second;
}
