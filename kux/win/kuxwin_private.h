// Internals shared by the Windows driver's units (winelib code only).
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

#include <initializer_list>

#include "kux/kux_private.h"

extern HINSTANCE kuxwinInstance;

// ---- Window table and map state (kuxwin_map.cpp) ---------------------------------
extern HWND kuxwinParentWindow;
extern KuxElement* kuxwinParentElement;
extern KuxElement* kuxwinFirstToggle;
void kuxwinHwndTableAdd(HWND window, KuxElement* e);
void kuxwinHwndTableRemove(KuxElement* e);
void kuxwinHwndTableClear();
// NULL for a handle that is not a window, a window of another thread, or one
// the toolkit did not make.
KuxElement* kuxwinElementFromHwnd(HWND window);
// The element's window, or NULL for kinds whose handle is no window of theirs.
HWND kuxwinWindow(KuxElement* e);
bool kuxwinIsKind(KuxElement* e, std::initializer_list<const char*> kinds);
void kuxwinMap(KuxElement* e);
void kuxwinRegisterControlClasses();
void kuxwinUnregisterControlClasses();
void kuxwinSubclass(KuxElement* e, const char* savedAs, WNDPROC procedure);
// The procedure a subclass replaced, saved under the attribute.
WNDPROC kuxwinSavedProc(KuxElement* e, const char* savedAs);
void kuxwinReapplyAttribute(KuxElement* e, const char* name);

// ---- Mapping dispatch, unmapping, menus (kuxwin_unmap.cpp) -----------------------
void kuxwinMapElement(KuxElement* e);
void kuxwinMapWithParent(KuxElement* e, KuxElement* parent);
void kuxwinUnmap(KuxElement* e);
// Before an element is freed: what the driver keeps for it apart from its windows.
void kuxwinRelease(KuxElement* e);
HMENU kuxwinSetDialogMenu(KuxElement* dialog);
// Takes the dialog's menu bar off it: unmapped, and no longer leading to the dialog.
void kuxwinReleaseMenuBar(KuxElement* dialog);
HMENU kuxwinMapMenuItems(KuxElement* menu);
HMENU kuxwinCreatePopupMenu(KuxElement* menu);
std::string kuxwinMenuLabel(KuxElement* item, const char* title);
void kuxwinRedrawMenuBar(KuxElement* e);
int kuxwinPopupMenu(KuxElement* menu, int x, int y);
// Clears every reference the driver keeps to an element that goes away.
void kuxwinForgetElement(KuxElement* e);

// ---- Setters (kuxwin_setters.cpp, kuxwin_values.cpp) -----------------------------
void kuxwinSetAttribute(KuxElement* e, const char* name, const char* value);
void kuxwinCallSetter(KuxElement* e, const char* name, const char* value);
int kuxwinParseBoolean(const char* text);
int kuxwinGetBoolean(KuxElement* e, const char* name);
bool kuxwinGetColor(KuxElement* e, const char* name, COLORREF* colour);
void kuxwinSetClassBackground(KuxElement* e);
void kuxwinApplyCursor(KuxElement* e);
void kuxwinRelayout(KuxElement* e);
std::string kuxwinToCrLf(const char* text);
// Value rows (kuxwin_values.cpp).
void kuxwinSetValue(KuxElement* e, const char* name, const char* value);
void kuxwinSetVisibleRow(KuxElement* e, const char* name, const char* value);
void kuxwinSetVisible(KuxElement* e, const char* value);
void kuxwinSetListItem(KuxElement* e, int n, const char* value);
void kuxwinSetTextRow(KuxElement* e, const char* name, const char* value);
void kuxwinSetMask(KuxElement* e, const char* name, const char* value);
void kuxwinListApplyValue(KuxElement* list, HWND window, const char* value);
bool kuxwinIsDropDown(KuxElement* list);

// ---- Getters (kuxwin_getters.cpp) -------------------------------------------------
const char* kuxwinGetAttribute(KuxElement* e, const char* name);
const char* kuxwinGetDefaultAttribute(KuxElement* e, const char* name);
const char* kuxwinTempText(const std::string& text);
const char* kuxwinActiveToggleName(KuxElement* radio);
// The first checked toggle in a radio's boxes and frames, or NULL.
KuxElement* kuxwinActiveToggle(KuxElement* radio);

// ---- Fonts, scroll bars, tooltips, tray, brushes (kuxwin_resources.cpp) -----------
void kuxwinSetFontRow(KuxElement* e, const char* name, const char* value);
void kuxwinMapFontAttribute(KuxElement* e);
void kuxwinMapFont(KuxElement* e);
void kuxwinFontCacheFree();
void kuxwinSetScrollbar(KuxElement* canvas, bool horizontal);
void kuxwinSetTip(KuxElement* e, const char* text);
void kuxwinTipMap(KuxElement* e);
void kuxwinTipDestroy();
void kuxwinSetTrayRow(KuxElement* e, const char* name, const char* value);
int kuxwinBrush(COLORREF colour);
HBRUSH kuxwinBrushOfSlot(int slot);
void kuxwinBrushCacheFree();

// ---- Images and owner drawing (kuxwin_images.cpp) ----------------------------------
void kuxwinMapImage(KuxElement* image);
void kuxwinFreeImage(KuxElement* image);
HICON kuxwinImageIcon(const char* name, HWND window, const char* kind);
HBITMAP kuxwinImageBitmap(const char* name, HWND window);
void kuxwinDrawImageButton(KuxElement* e, const DRAWITEMSTRUCT* item);
void kuxwinDrawLabel(KuxElement* e, const DRAWITEMSTRUCT* item);
LRESULT CALLBACK kuxwinFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK kuxwinInactiveProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Window procedures (kuxwin_procs.cpp) ------------------------------------------
extern HWND kuxwinLastWindow;
LRESULT CALLBACK kuxwinDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK kuxwinCanvasProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK kuxwinButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK kuxwinTextProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Whether the last Enter or Escape key-down a text's procedure handled was
// taken by its ACTION (turned into another key, or the dialog closed with
// it); asking clears it.
bool kuxwinTextTookKey();
// Calls the callback named by the attribute with the element and the
// arguments; KUX_DEFAULT when the attribute or the function is missing.
template <typename... Args>
int kuxwinCall(KuxElement* e, const char* attribute, Args... args) {
  const char* name = KuxGetAttribute(e, attribute);
  KuxCallback f = name ? KuxGetFunction(name) : nullptr;
  if (!f) return KUX_DEFAULT;
  return KuxCallbackAs<int (*)(KuxElement*, Args...)>(f)(e, args...);
}

// ---- Input: canvas and button input (kuxwin_canvas.cpp) -----------------------------
// Each handles the messages of its Part and tells whether it did (*result set).
bool kuxwinCanvasInput(HWND window, KuxElement* e, UINT message, WPARAM wParam, LPARAM lParam,
                       LRESULT* result);
// Before a canvas window is destroyed: with the pointer inside it, the window
// would never get its WM_MOUSELEAVE, and the shared pointer-inside flag would
// keep the next canvas from being entered; it is cleared as that leave would.
void kuxwinCanvasDestroying(HWND window);
void kuxwinButtonAction(HWND window, KuxElement* e);
void kuxwinButtonMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam, KuxElement* e);

// ---- Input: dialog commands, focus, menus, drops (kuxwin_dialogproc.cpp) ------------
extern HWND kuxwinActiveDialog;
bool kuxwinDialogInput(HWND window, KuxElement* e, UINT message, WPARAM wParam, LPARAM lParam,
                       LRESULT* result);
bool kuxwinIsCreationMessage(UINT message);
LRESULT kuxwinCommand(HWND window, WPARAM wParam, LPARAM lParam);
void kuxwinListAction(KuxElement* list, HWND window, KuxCallback f, int n, int state);
void kuxwinDropFiles(HDROP drop, KuxElement* e);
KuxElement* kuxwinFindSubmenu(KuxElement* menu, HMENU handle);
int kuxwinMenuSelect(KuxElement* e);
void kuxwinGetFocusCb(KuxElement* e);
void kuxwinKillFocus(KuxElement* e, HWND gets);
void kuxwinCallKillFocus(KuxElement* e, KuxElement* other);
bool kuxwinIsDescendantWindow(HWND ancestor, HWND window);
void kuxwinTakeFocus(KuxElement* e);

// ---- Input: keys and hooks (kuxwin_keys.cpp) ----------------------------------------
int kuxwinTranslateKey(int virtualKey);  // with the thread's key state
int kuxwinKeyPress(KuxElement* e, int virtualKey);
int kuxwinCallKey(KuxElement* e, int code);
void kuxwinHooksInstall();
void kuxwinHooksRemove();
void kuxwinMessageBoxModeOn();
void kuxwinMessageBoxModeOff();

// ---- Input: text editing (kuxwin_edit.cpp) -------------------------------------------
// The mask record of a single-line text (__KUXWIN_TXTINFO__).
struct KuxwinMask {
  KuxMask* mask;
  int match;  // 0 no match, 1 complete, 2 acceptable beginning
};
KuxwinMask* kuxwinMaskOf(KuxElement* e);
// Frees the text's mask record, when it has one, and forgets it.
void kuxwinMaskRelease(KuxElement* e);
void kuxwinCallMaskCb(KuxElement* e, int flag);
// ---- System values and the version box (kuxwin_sysinfo.cpp) -------------------------
const char* kuxwinOsName();
const char* kuxwinScreenSize();
const char* kuxwinSystemLanguage();
const char* kuxwinComputerName();
const char* kuxwinUserName();
int kuxwinOsVersion();
int kuxwinExeSubsystem();
void kuxwinVersionDialog();
// ---- Driver classes (kuxwin_timer.cpp, kuxwin_filedlg.cpp) ---------------------------
void kuxwinTimerOpen();
void kuxwinTimerClose();
void kuxwinFileDlgOpen();
void kuxwinFileDlgClose();
// The folder browser of a "filedlg" element (kuxwin_folderdlg.cpp).
int kuxwinBrowseFolder(KuxElement* e, int x, int y);
