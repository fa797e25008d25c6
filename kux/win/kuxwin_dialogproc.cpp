// The input side of the dialog procedure: commands of controls and menu
// items, default buttons, focus callbacks, the close box, menus, dropped
// files and the tray icon. The command and drop handlers serve the canvas and
// push-button procedures too.
#include <cstring>
#include <string>

#include "kux/win/kuxw_input.h"
#include "kux/win/kuxw_menu.h"
#include "kux/win/kuxwin_private.h"

// The dialog window last activated, or NULL after it was deactivated; set on WM_ACTIVATE.
HWND kuxwinActiveDialog;

namespace {

constexpr UINT kTrayMessage = WM_USER + 102;

// The env table holds element pointers under these names, stored with kuxEnvSetAttribute.
KuxElement* referenced(KuxElement* e, const char* name) {
  return reinterpret_cast<KuxElement*>(kuxTableGet(e->env, name));
}

void closeFor(KuxElement* e, int result) {
  if (result == KUX_CLOSE) kuxCloseAction(e);
}

LRESULT textCommand(KuxElement* e, int notification) {
  // Focus is reported on EN_SETFOCUS. The mask is checked only on EN_KILLFOCUS.
  if (notification == EN_SETFOCUS) kuxwinGetFocusCb(e);
  if (notification != EN_KILLFOCUS) return 0;
  KuxwinMask* mask = kuxwinMaskOf(e);
  if (!mask) return 0;
  // A match of 2 is kept and not worked out again. Any other result is recomputed from the current
  // VALUE, with NULL read as "".
  if (mask->match != 2) {
    const char* value = KuxGetAttribute(e, "VALUE");
    mask->match = kuxMaskMatch(mask->mask, value ? value : "", nullptr);
  }
  // Only a match of 2 calls the mask callback, with 1.
  if (mask->match == 2) kuxwinCallMaskCb(e, 1);
  return 0;
}

void toggleCommand(KuxElement* e) {
  // State is 1 only for BST_CHECKED, so an indeterminate box reads 0.
  int state = SendMessageA(kuxwinWindow(e), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
  // WIN_RADIO holds the radio element's pointer in place of attribute text.
  auto* radio = reinterpret_cast<KuxElement*>(const_cast<char*>(KuxGetAttribute(e, "WIN_RADIO")));
  if (radio) {
    KuxElement* last = referenced(radio, "WIN_LASTTOGGLE");
    // The group's previously checked toggle hears ACTION 0 before the new one hears its own state.
    // Clicking the already checked toggle skips this.
    if (last && last != e) {
      kuxwinReapplyAttribute(last, "IMAGE");
      closeFor(last, kuxwinCall(last, "ACTION", 0));
    }
    // Stored before e's own callback, so that callback already finds e as the group's last toggle.
    kuxEnvSetAttribute(radio, "WIN_LASTTOGGLE", reinterpret_cast<const char*>(e));
  }
  kuxwinReapplyAttribute(e, "IMAGE");
  closeFor(e, kuxwinCall(e, "ACTION", state));
}

LRESULT listCommand(KuxElement* e, HWND window, UINT notification, WPARAM wParam, LPARAM lParam) {
  // Drop-downs report focus with CBN_SETFOCUS, plain lists with LBN_SETFOCUS.
  if (notification == (kuxwinIsDropDown(e) ? CBN_SETFOCUS : LBN_SETFOCUS)) {
    kuxwinGetFocusCb(e);
    return 0;
  }
  // LBN_SELCHANGE and CBN_SELCHANGE share the value 1, so both kinds arrive here. Other
  // notifications get default handling.
  if (notification != LBN_SELCHANGE) return DefWindowProcA(window, WM_COMMAND, wParam, lParam);
  const char* oldValue = kuxEnvGetAttribute(e, "LISTSEL_KUXWIN");
  // Both texts are copied before the callbacks run. The comparison and the stored selection then
  // use what was read here, even if ACTION changes VALUE.
  std::string old = oldValue ? oldValue : "";
  const char* nowValue = KuxGetAttribute(e, "VALUE");
  std::string now = nowValue ? nowValue : "";
  const char* action = KuxGetAttribute(e, "ACTION");
  if (KuxCallback f = action ? KuxGetFunction(action) : nullptr) {
    bool multiple = kuxGetBoolean(e, "MULTIPLE") == 1;
    // With no stored selection yet, NULL is passed rather than "". Each change found calls ACTION
    // once with its item number and state.
    for (const KuxwListChange& c : kuxwListChanges(oldValue ? old.c_str() : nullptr, now.c_str(), multiple))
      kuxwinListAction(e, window, f, c.item, c.state);
  }
  // Stored after the callbacks, so the next change is compared against this selection.
  kuxEnvStoreAttribute(e, "LISTSEL_KUXWIN", now.c_str());
  return 0;
}

KuxElement* commandElement(HWND window, WPARAM wParam, LPARAM lParam) {
  // Notification 0 with no control handle is a menu command, so its id is looked up in the menu id
  // table.
  if (HIWORD(wParam) == 0 && lParam == 0) return kuxwElementFromMenuId(LOWORD(wParam));
  if (lParam) return kuxwinElementFromHwnd(reinterpret_cast<HWND>(lParam));
  return kuxwinElementFromHwnd(window);
}

KuxElement* defaultButton(HWND window, int id) {
  KuxElement* e = kuxwinElementFromHwnd(window);
  if (!e) return nullptr;
  KuxElement* dialog = KuxGetDialog(e);
  // IDOK reads DEFAULTENTER and IDCANCEL reads DEFAULTESC. With no name set, the window's own
  // element is used; a name with no handle gives NULL.
  const char* name = dialog ? KuxGetAttribute(dialog, id == IDOK ? "DEFAULTENTER" : "DEFAULTESC") : nullptr;
  return name ? KuxGetHandle(name) : e;
}

KuxElement* submenuOf(KuxElement* menu, HMENU handle) {
  if (!menu) return nullptr;
  // A submenu element's first child is the menu whose native handle is compared. The search goes
  // depth first and returns the submenu element, not the menu.
  for (KuxElement* c = menu->firstChild; c; c = c->brother) {
    if (c->kind != kuxKindSubmenu) continue;
    KuxElement* inner = c->firstChild;
    if (inner && inner->nativeHandle == handle) return c;
    if (KuxElement* deeper = submenuOf(inner, handle)) return deeper;
  }
  return nullptr;
}

KuxElement* menuOf(KuxElement* e) {
  const char* name = KuxGetAttribute(e, "MENU");
  return name ? KuxGetHandle(name) : nullptr;
}

void menuOpen(KuxElement* e, HMENU handle) {
  if (KuxElement* submenu = kuxwinFindSubmenu(menuOf(e), handle)) closeFor(e, kuxwinCall(submenu, "OPEN_CB"));
}

void initMenuPopup(KuxElement* e, WPARAM wParam) {
  // Only the first popup of a menu session runs this. The element last focused hears KILLFOCUS_CB
  // with the dialog as the other element, then the dialog hears GETFOCUS_CB.
  if (!kuxEnvGetAttribute(e, "BEFOREMENUFOCUS_KUXWIN")) {
    kuxEnvSetAttribute(e, "BEFOREMENUFOCUS_KUXWIN", reinterpret_cast<const char*>(e));
    if (KuxElement* last = referenced(e, "LASTFOCUS_KUXWIN")) kuxwinCallKillFocus(last, e);
    kuxwinGetFocusCb(e);
  }
  // OPEN_CB runs for every popup, nested ones included; a KUX_CLOSE from it closes the dialog.
  menuOpen(e, reinterpret_cast<HMENU>(wParam));
}

void menuSelect(KuxElement* e, WPARAM wParam, LPARAM lParam) {
  UINT flags = HIWORD(wParam);
  // A closing menu reverses the focus hand-over of initMenuPopup. It also clears the marker, so
  // the next menu session repeats the hand-over.
  if (!lParam || flags == 0xFFFF) {
    KuxElement* last = referenced(e, "LASTFOCUS_KUXWIN");
    kuxwinCallKillFocus(e, last);
    kuxEnvSetAttribute(e, "BEFOREMENUFOCUS_KUXWIN", nullptr);
    if (last) kuxwinGetFocusCb(last);
    return;  // a closing menu highlights nothing
  }
  KuxElement* selected;
  // Plain items are found by command id. Popups and system-menu entries are found by the submenu
  // handle at index LOWORD(wParam) of the menu in lParam.
  if (!(flags & (MF_POPUP | MF_SYSMENU)))
    selected = kuxwElementFromMenuId(LOWORD(wParam));
  else
    selected = kuxwinFindSubmenu(menuOf(e), GetSubMenu(reinterpret_cast<HMENU>(lParam), LOWORD(wParam)));
  closeFor(e, kuxwinMenuSelect(selected));
}

void closeBox(KuxElement* e) {
  int result = kuxwinCall(e, "CLOSE_CB");
  // KUX_IGNORE keeps the dialog. KUX_CLOSE, or kuxModalTop() at 0 or above, closes it; anything
  // else only hides it.
  if (result == KUX_IGNORE) return;
  if (result == KUX_CLOSE || kuxModalTop() >= 0)
    kuxCloseAction(e);
  else
    KuxHide(e);
}

void trayClick(KuxElement* e, LPARAM lParam) {
  static constexpr struct {
    UINT message;
    int button, pressed, doubleClick;
  } kClicks[] = {
      {WM_LBUTTONDOWN, 1, 1, 0}, {WM_LBUTTONUP, 1, 0, 0}, {WM_LBUTTONDBLCLK, 1, 0, 1},
      {WM_RBUTTONDOWN, 3, 1, 0}, {WM_RBUTTONUP, 3, 0, 0}, {WM_RBUTTONDBLCLK, 3, 0, 1},
      {WM_MBUTTONDOWN, 2, 1, 0}, {WM_MBUTTONUP, 2, 0, 0}, {WM_MBUTTONDBLCLK, 2, 0, 1},
  };
  // lParam carries the mouse message. A double click reports pressed 0 and doubleClick 1, and
  // messages not in the table do nothing.
  for (const auto& c : kClicks)
    if (c.message == static_cast<UINT>(lParam))
      closeFor(e, kuxwinCall(e, "TRAYCLICK_CB", c.button, c.pressed, c.doubleClick));
}

}  // namespace

bool kuxwinIsCreationMessage(UINT message) {
  return message == WM_CREATE || message == WM_GETMINMAXINFO || message == WM_NCCREATE;
}

LRESULT kuxwinCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  // Enter and Esc arrive as IDOK and IDCANCEL with notification 0 and go to the dialog's default
  // button. That button runs only when it is a push button.
  if (HIWORD(wParam) == 0 && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    KuxElement* button = defaultButton(window, LOWORD(wParam));
    if (button && button->kind == kuxKindButton) kuxwinButtonAction(kuxwinWindow(button), button);
    return 0;
  }
  KuxElement* e = commandElement(window, wParam, lParam);
  if (!e) return 0;
  // Text controls return here. A toggle falls through and, being neither a list nor an item, ends
  // with 0.
  if (kuxwinIsKind(e, {kuxKindText, kuxKindMultiLine})) return textCommand(e, HIWORD(wParam));
  if (e->kind == kuxKindToggle) toggleCommand(e);
  if (e->kind == kuxKindList) return listCommand(e, window, HIWORD(wParam), wParam, lParam);
  if (e->kind == kuxKindItem) {
    auto menu = static_cast<HMENU>(e->parent ? e->parent->nativeHandle : nullptr);
    // ACTION gets 1 when GetMenuState returns exactly MF_CHECKED for the item's id, else 0. An
    // item with no parent reads 0.
    int state = menu && GetMenuState(menu, LOWORD(wParam), MF_BYCOMMAND) == MF_CHECKED ? 1 : 0;
    closeFor(e, kuxwinCall(e, "ACTION", state));
  }
  return 0;
}

void kuxwinListAction(KuxElement* list, HWND window, KuxCallback f, int n, int state) {
  if (n < 1) return;
  // The item text is the attribute named by the item's number, e.g. "3".
  const char* text = KuxGetAttribute(list, std::to_string(n).c_str());
  int result = KuxCallbackAs<int (*)(KuxElement*, const char*, int, int)>(f)(list, text, n, state);
  // A close is aimed at the window's element when it has one, else at the list.
  if (result == KUX_CLOSE) kuxCloseAction(kuxwinElementFromHwnd(window) ? kuxwinElementFromHwnd(window) : list);
}

void kuxwinDropFiles(HDROP drop, KuxElement* e) {
  // Passing 0xFFFFFFFF asks for the number of dropped files.
  int n = static_cast<int>(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0));
  POINT at{};
  DragQueryPoint(drop, &at);
  for (int i = 0; i < n; ++i) {
    // The first call gives the name's length; one more byte holds the terminator.
    std::string name(DragQueryFileA(drop, static_cast<UINT>(i), nullptr, 0) + 1, '\0');
    DragQueryFileA(drop, static_cast<UINT>(i), name.data(), static_cast<UINT>(name.size()));
    // The callback is read again for each file, so a callback that clears DROPFILES_CB stops the
    // rest.
    const char* callback = KuxGetAttribute(e, "DROPFILES_CB");
    KuxCallback f = callback ? KuxGetFunction(callback) : nullptr;
    if (!f) break;
    // The third argument counts the files still to come: with three files it is 2, then 1, then 0.
    int result = KuxCallbackAs<int (*)(KuxElement*, char*, int, int, int)>(f)(e, name.data(), n - i - 1,
                                                                               at.x, at.y);
    // Any result other than KUX_DEFAULT stops the remaining files. DragFinish below runs in every
    // case.
    if (result != KUX_DEFAULT) break;
  }
  DragFinish(drop);
}

// A NULL handle matches nothing, so an element whose native handle is NULL is never returned.
KuxElement* kuxwinFindSubmenu(KuxElement* menu, HMENU handle) { return handle ? submenuOf(menu, handle) : nullptr; }

int kuxwinMenuSelect(KuxElement* e) {
  if (!kuxwinIsKind(e, {kuxKindItem, kuxKindSubmenu})) return KUX_DEFAULT;
  // Any result except KUX_CLOSE is reported as KUX_DEFAULT.
  return kuxwinCall(e, "MENUSELECT_CB") == KUX_CLOSE ? KUX_CLOSE : KUX_DEFAULT;
}

void kuxwinGetFocusCb(KuxElement* e) { kuxwinCall(e, "GETFOCUS_CB"); }
void kuxwinCallKillFocus(KuxElement* e, KuxElement* other) { kuxwinCall(e, "KILLFOCUS_CB", other); }
void kuxwinKillFocus(KuxElement* e, HWND gets) { kuxwinCallKillFocus(e, kuxwinElementFromHwnd(gets)); }

bool kuxwinIsDescendantWindow(HWND ancestor, HWND window) {
  // The window itself counts as its own descendant.
  for (HWND w = window; w; w = GetParent(w))
    if (w == ancestor) return true;
  return false;
}

void kuxwinTakeFocus(KuxElement* e) {
  HWND w = kuxwinWindow(e);
  // Focus stays put when w or one of its children already has it.
  if (w && !kuxwinIsDescendantWindow(w, GetFocus())) SetFocus(w);
}

bool kuxwinDialogInput(HWND window, KuxElement* e, UINT message, WPARAM wParam, LPARAM lParam,
                       LRESULT* result) {
  *result = 0;
  switch (message) {
    case WM_COMMAND:
      // Commands raised while the dialog is being shown or mapped are swallowed, though still
      // reported as handled.
      if (kuxGetBoolean(e, "KUXWIN_SHOWING") != 1 && kuxGetBoolean(e, "KUXWIN_IS_MAPPING") != 1)
        *result = kuxwinCommand(window, wParam, lParam);
      return true;
    case WM_ACTIVATE:
      // LOWORD of wParam is 0 on deactivation. Default handling still runs, so activation proceeds
      // as usual.
      kuxwinActiveDialog = LOWORD(wParam) ? window : nullptr;
      *result = DefWindowProcA(window, message, wParam, lParam);
      return true;
    case WM_SETFOCUS:
      // Focus coming back to the dialog moves on to the element that last had it. Without one, the
      // dialog itself hears GETFOCUS_CB.
      if (KuxElement* last = referenced(e, "LASTFOCUS_KUXWIN"))
        KuxSetFocus(last);
      else
        kuxwinGetFocusCb(e);
      return true;
    case WM_KILLFOCUS:
      kuxwinKillFocus(e, reinterpret_cast<HWND>(wParam));
      return true;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wParam, so they are masked off. Other commands return
      // false and get default handling.
      if ((wParam & 0xFFF0) != SC_CLOSE) return false;
      closeBox(e);
      return true;
    case WM_INITMENUPOPUP:
      initMenuPopup(e, wParam);
      return true;
    case WM_MENUSELECT:
      menuSelect(e, wParam, lParam);
      return true;
    case WM_DROPFILES:
      kuxwinDropFiles(reinterpret_cast<HDROP>(wParam), e);
      return true;
    case kTrayMessage:
      trayClick(e, lParam);
      return true;
    default:
      return false;
  }
}
