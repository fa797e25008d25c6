// Mapping dispatch, native menus, and unmapping children first.
#include <cctype>
#include <cstring>

#include "kux/win/kuxw_menu.h"
#include "kux/win/kuxwin_private.h"

namespace {

bool hasWindow(KuxElement* e) {
  return kuxwinIsKind(e, {kuxKindButton, kuxKindCanvas, kuxKindDialog, kuxKindLabel, kuxKindList,
                          kuxKindText, kuxKindToggle, kuxKindMultiLine, kuxKindFrame, kuxKindMenu,
                          kuxKindImage});
}

// Only the per-element classes are cleared: the shared control classes
// (KUXEDIT and the others) keep their cursors for every later control.
void clearOwnClass(HWND w) {
  // GetClassNameA truncates the name to fit the 31-byte buffer, and the buffer starts empty so a
  // failed call leaves an empty name that fails the prefix test below.
  char name[31] = "";
  GetClassNameA(w, name, sizeof name);
  // Only names of the form "KUX" plus a digit, or "KUXCnv...", pass. For example "KUX12" is
  // cleared, while "KUXEDIT" returns here because 'E' is no digit and "EDI" is not "Cnv".
  if (strncmp(name, "KUX", 3) != 0 || !(std::isdigit(static_cast<unsigned char>(name[3])) ||
                                        strncmp(name + 3, "Cnv", 3) == 0))
    return;
  // Zeroing the class brush, cursor and icon means the class no longer refers to those handles
  // once its window is destroyed and the class may be unregistered.
  SetClassLongPtrA(w, GCLP_HBRBACKGROUND, 0);
  SetClassLongPtrA(w, GCLP_HCURSOR, 0);
  SetClassLongPtrA(w, GCLP_HICON, 0);
}

// Reinstalls the window procedure saved under savedAs and then drops the saved entry, so a second
// call for the same name finds nothing and does nothing.
void restoreProc(KuxElement* e, const char* savedAs) {
  if (WNDPROC old = kuxwinSavedProc(e, savedAs)) {
    SetWindowLongPtrA(kuxwinWindow(e), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    kuxEnvSetAttribute(e, savedAs, nullptr);
  }
}

// Destroys the window and, for a per-element class, unregisters the class.
void destroyWindowAndClass(KuxElement* e, bool ownClass) {
  HWND w = kuxwinWindow(e);
  char name[31] = "";
  // The class name is read before DestroyWindow, because UnregisterClassA needs it and the window
  // handle is invalid after destruction.
  GetClassNameA(w, name, sizeof name);
  kuxwinHwndTableRemove(e);
  clearOwnClass(w);
  DestroyWindow(w);
  // Only the dialog and canvas branches pass true; shared control classes stay registered.
  if (ownClass) UnregisterClassA(name, kuxwinInstance);
}

void destroyControl(KuxElement* e, const char* savedProc) {
  // When both procedures are saved, the one under KUXWIN_OLDPROC is restored last, so it is the
  // procedure the window ends with.
  if (savedProc) restoreProc(e, savedProc);
  restoreProc(e, "KUXWIN_OLDPROC");
  destroyWindowAndClass(e, false);
}

KuxElement* menuBarOf(KuxElement* dialog) {
  // The dialog's table holds the menu element pointer itself under this name, stored there by
  // kuxwinSetDialogMenu.
  return reinterpret_cast<KuxElement*>(kuxTableGet(dialog->env, "KUXWIN_MENUBAR"));
}

// Kinds are compared by pointer, so each branch matches only the shared kux kind constants. Kinds
// not listed here keep whatever the branches would release.
void destroyNative(KuxElement* e) {
  const char* k = e->kind;
  if (k == kuxKindDialog) {
    kuxShownListRemove(e);
    kuxwinReleaseMenuBar(e);
    destroyWindowAndClass(e, true);
  } else if (k == kuxKindText || k == kuxKindMultiLine) {
    destroyControl(e, "__KUXWIN_TEXTOLDPROC__");
  } else if (k == kuxKindButton) {
    destroyControl(e, "__KUXWIN_BUTTONOLDPROC__");
  } else if (k == kuxKindLabel || k == kuxKindList || k == kuxKindToggle) {
    destroyControl(e, nullptr);
  } else if (k == kuxKindFrame) {
    // The frame's own procedure is restored only while the window still exists; destroyControl
    // then restores the generic one and destroys the window.
    if (IsWindow(kuxwinWindow(e))) restoreProc(e, "__KUXWIN_FRAMEOLDPROC__");
    destroyControl(e, nullptr);
  } else if (k == kuxKindCanvas) {
    // A canvas with an element class runs that class's unmap and destroy before its window goes.
    if (e->elementClass) {
      kuxClassUnmap(e);
      kuxClassDestroy(e);
    }
    kuxwinCanvasDestroying(kuxwinWindow(e));
    destroyWindowAndClass(e, true);
  } else if (k == kuxKindImage) {
    kuxwinFreeImage(e);
  } else if (k == kuxKindMenu) {
    kuxwMenuIdForget(e);
    // DestroyMenu also destroys the popup menus attached to this one.
    DestroyMenu(static_cast<HMENU>(e->nativeHandle));
  }
}

// Items and submenus under a menu are reached here, because their handles point at menu handles
// that are gone. Radio, color, key-action, user and unknown elements keep their nativeHandle.
void clearHandles(KuxElement* e) {
  if (e->kind == kuxKindDialog) {
    e->nativeHandle = nullptr;
    if (e->firstChild) clearHandles(e->firstChild);
  } else if (e->kind == kuxKindMenu) {
    e->nativeHandle = nullptr;
    for (KuxElement* c = e->firstChild; c; c = c->brother) clearHandles(c);
  } else if (!kuxwinIsKind(e, {kuxKindRadio, kuxKindColor, kuxKindKeyAction, kuxKindUser,
                               kuxKindUnknown})) {
    e->nativeHandle = nullptr;
  }
}

void appendEntry(HMENU menu, KuxElement* c) {
  // An id is taken even for a separator; a submenu passes its popup handle as the AppendMenuA id
  // instead.
  kuxwMenuIdAlloc(c);
  if (c->menuId < 0) return;  // every id taken: the entry is refused
  UINT_PTR id = static_cast<UINT_PTR>(c->menuId);
  if (c->kind == kuxKindItem) {
    // The item keeps the menu it sits in, so kuxwinSetValue can later check or uncheck it by
    // command id in that menu.
    c->nativeHandle = menu;
    AppendMenuA(menu, MF_STRING, id, kuxwinMenuLabel(c, KuxGetAttribute(c, "TITLE")).c_str());
    if (kuxwinGetBoolean(c, "ACTIVE") == 0) EnableMenuItem(menu, id, MF_BYCOMMAND | MF_GRAYED);
    const char* value = kuxEnvGetAttribute(c, "VALUE");
    // Only the exact string "ON" checks the entry; "on" does not.
    if (value && strcmp(value, "ON") == 0) CheckMenuItem(menu, id, MF_BYCOMMAND | MF_CHECKED);
  } else if (c->kind == kuxKindSubmenu || c->kind == kuxKindMenu) {
    // A submenu pops up its first child, while a menu nested directly is its own popup; a submenu
    // with no child gets no entry.
    KuxElement* child = c->kind == kuxKindSubmenu ? c->firstChild : c;
    HMENU popup = child ? kuxwinCreatePopupMenu(child) : nullptr;
    c->nativeHandle = popup;
    if (!popup) return;
    UINT flags = MF_POPUP | (kuxwinGetBoolean(c, "ACTIVE") == 0 ? MF_GRAYED : 0);
    AppendMenuA(menu, flags, reinterpret_cast<UINT_PTR>(popup),
                kuxwinMenuLabel(c, KuxGetAttribute(c, "TITLE")).c_str());
  } else if (c->kind == kuxKindSeparator) {
    c->nativeHandle = menu;
    AppendMenuA(menu, MF_SEPARATOR, id, nullptr);
  }
}

}  // namespace

void kuxwinMapElement(KuxElement* e) {
  if (!e) return;
  // The parent globals are set only by the outermost call. Nested mappings see the globals already
  // set and leave them alone, and only that outermost call clears them afterwards.
  bool setParent = e->kind != kuxKindDialog && !kuxwinParentWindow &&
                   !kuxwinIsKind(e, {kuxKindColor, kuxKindImage, kuxKindMenu});
  if (setParent) {
    kuxwinParentElement = KuxGetDialog(e);
    kuxwinParentWindow = kuxwinWindow(kuxwinParentElement);
  }
  if (e->elementClass)
    kuxClassMap(e, kuxwinParentElement);
  else
    kuxwinMap(e);
  if (setParent) {
    kuxwinParentElement = nullptr;
    kuxwinParentWindow = nullptr;
  }
}

void kuxwinMapWithParent(KuxElement* e, KuxElement* parent) {
  // Both globals are saved and restored, so this can run inside a mapping that has already set
  // them.
  HWND savedWindow = kuxwinParentWindow;
  KuxElement* savedElement = kuxwinParentElement;
  kuxwinParentElement = parent;
  kuxwinParentWindow = kuxwinWindow(parent);
  kuxwinMap(e);
  kuxwinParentWindow = savedWindow;
  kuxwinParentElement = savedElement;
}

// The menu bar is no child of the dialog: it goes with the window, and so do
// its links to the dialog, which may be freed next.
void kuxwinReleaseMenuBar(KuxElement* dialog) {
  KuxElement* menu = menuBarOf(dialog);
  if (!menu) return;
  // The link is cleared first, so a nested lookup through menuBarOf no longer finds this menu
  // while it is being unmapped.
  kuxEnvSetAttribute(dialog, "KUXWIN_MENUBAR", nullptr);
  // Detaching the menu from the window before kuxwinUnmap destroys it keeps the window from
  // holding a destroyed menu handle.
  if (HWND w = kuxwinWindow(dialog)) SetMenu(w, nullptr);
  if (menu->nativeHandle) kuxwinUnmap(menu);
  kuxEnvSetAttribute(menu, "KUXWIN_DIALOG", nullptr);
  // The parent is cleared only if it still points at this dialog.
  if (menu->parent == dialog) menu->parent = nullptr;
}

HMENU kuxwinSetDialogMenu(KuxElement* dialog) {
  const char* name = KuxGetAttribute(dialog, "MENU");
  KuxElement* menu = name ? KuxGetHandle(name) : nullptr;
  // The old bar is released only when MENU now names a different element. A name that resolves to
  // nothing, or to an element that is no menu, still releases the old bar and then returns null.
  if (menu != menuBarOf(dialog)) kuxwinReleaseMenuBar(dialog);
  if (!menu || menu->kind != kuxKindMenu) return nullptr;
  kuxEnvSetAttribute(dialog, "KUXWIN_MENUBAR", reinterpret_cast<const char*>(menu));
  kuxEnvSetAttribute(menu, "KUXWIN_DIALOG", reinterpret_cast<const char*>(dialog));
  menu->parent = dialog;
  // A menu already mapped keeps its handle and is not rebuilt.
  if (!menu->nativeHandle) kuxwinMapElement(menu);
  return static_cast<HMENU>(menu->nativeHandle);
}

HMENU kuxwinMapMenuItems(KuxElement* menu) {
  // The caller must have set menu->nativeHandle already, as kuxwinCreatePopupMenu does.
  auto hmenu = static_cast<HMENU>(menu->nativeHandle);
  kuxwMenuIdAlloc(menu);
  for (KuxElement* c = menu->firstChild; c; c = c->brother) appendEntry(hmenu, c);
  return hmenu;
}

HMENU kuxwinCreatePopupMenu(KuxElement* menu) {
  menu->nativeHandle = CreatePopupMenu();
  return kuxwinMapMenuItems(menu);
}

std::string kuxwinMenuLabel(KuxElement* item, const char* title) {
  const char* key = KuxGetAttribute(item, "KEY");
  std::string label = kuxwMenuLabel(title, key);
  // The label is stored as WIN_MENULABEL on the item each time it is built, so the stored label
  // follows retitling.
  kuxEnvStoreAttribute(item, "WIN_MENULABEL", label.c_str());
  return label;
}

void kuxwinRedrawMenuBar(KuxElement* e) {
  auto* dialog = reinterpret_cast<KuxElement*>(const_cast<char*>(kuxEnvGetAttribute(e, "KUXWIN_DIALOG")));
  // A change to a menu bar shows only after DrawMenuBar, so item changes are followed by this call
  // on the dialog recorded under KUXWIN_DIALOG.
  if (HWND w = kuxwinWindow(dialog)) DrawMenuBar(w);
}

int kuxwinPopupMenu(KuxElement* menu, int x, int y) {
  if (!menu->nativeHandle) kuxwinCreatePopupMenu(menu);
  // Returns 1 when no popup could be created, and 0 after tracking.
  if (!menu->nativeHandle) return 1;
  // Each coordinate equal to KUX_MOUSEPOS is replaced on its own by the cursor position; the other
  // coordinate is kept.
  if (x == KUX_MOUSEPOS || y == KUX_MOUSEPOS) {
    POINT p;
    GetCursorPos(&p);
    if (x == KUX_MOUSEPOS) x = p.x;
    if (y == KUX_MOUSEPOS) y = p.y;
  }
  TrackPopupMenu(static_cast<HMENU>(menu->nativeHandle), TPM_RIGHTBUTTON, x, y, 0,
                 kuxwinLastWindow, nullptr);
  // Without TPM_RETURNCMD the chosen command is posted as WM_COMMAND; taking it out here and
  // dispatching it runs the item's action before this function returns.
  MSG message;
  if (PeekMessageA(&message, kuxwinLastWindow, WM_COMMAND, WM_COMMAND, PM_REMOVE))
    DispatchMessageA(&message);
  return 0;
}

void kuxwinForgetElement(KuxElement* e) {
  if (kuxwinFirstToggle == e) kuxwinFirstToggle = nullptr;
  // The walk starts at e itself and goes up through every ancestor. Any of the three stored
  // pointers that still points at e is cleared, so no ancestor is left holding e after it goes.
  for (KuxElement* a = e; a; a = a->parent) {
    for (const char* name : {"WIN_LASTTOGGLE", "LASTFOCUS_KUXWIN", "KUXWIN_MENUBAR"}) {
      auto* held = reinterpret_cast<KuxElement*>(kuxTableGet(a->env, name));
      if (held == e) kuxEnvSetAttribute(a, name, nullptr);
    }
  }
}

void kuxwinUnmap(KuxElement* e) {
  if (!e) return;
  // Children are unmapped first, so each child restores its procedures and leaves the handle table
  // while its parent's window still exists.
  for (KuxElement* c = e->firstChild; c; c = c->brother) kuxwinUnmap(c);
  if (e->kind == kuxKindItem || e->kind == kuxKindSubmenu || e->kind == kuxKindSeparator)
    kuxwMenuIdForget(e);
  if (e->nativeHandle && hasWindow(e)) {
    // The flag is stored before destroyNative, so it is already set while the window's destroy
    // messages arrive.
    kuxEnvStoreAttribute(e, "NOT_WM_DESTROY", "YES");
    destroyNative(e);
  }
  kuxwinForgetElement(e);
  clearHandles(e);
}

void kuxwinRelease(KuxElement* e) {
  // Only text elements carry mask state to free.
  if (e->kind == kuxKindText) kuxwinMaskRelease(e);
}
