// Window procedures: painting, sizing, destruction, owner drawing and
// control colours of dialogs and canvases, and the push-button subclass; their
// input is kuxwin_canvas.cpp's and kuxwin_dialogproc.cpp's. Messages not
// handled go to the system's procedures.
#include <cstdio>
#include <cstring>

#include "kux/win/kuxwin_private.h"

HWND kuxwinLastWindow;

namespace {

// Only YES or ON, in any case, counts as true; an absent value, NO, OFF or any other text gives
// false.
bool readsTrue(KuxElement* e, const char* name) { return kuxwinParseBoolean(KuxGetAttribute(e, name)) == 1; }

// Closes the element only when a callback returned KUX_CLOSE; other results, including errors,
// leave it open.
void closeFor(KuxElement* e, int result) {
  if (result == KUX_CLOSE) kuxCloseAction(e);
}

// Answers a control-colour message from the parent: FGCOLOR, when set, becomes the text colour
// even if no brush follows. Returning 0 (no element, no BGCOLOR, or no brush) gives no brush, and
// the callers return that 0 as is.
LRESULT controlColor(HWND window, HWND control, HDC dc) {
  KuxElement* e = kuxwinElementFromHwnd(control);
  if (!e) return 0;
  COLORREF colour;
  if (kuxwinGetColor(e, "FGCOLOR", &colour)) SetTextColor(dc, colour);
  if (!kuxwinGetColor(e, "BGCOLOR", &colour)) return 0;
  HBRUSH brush = kuxwinBrushOfSlot(kuxwinBrush(colour));
  if (!brush) return 0;
  SetBkColor(dc, colour);
  // The brush origin is reset and aligned to the parent's client origin in screen coordinates, so
  // the control's background lines up with the parent's.
  UnrealizeObject(brush);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
  return reinterpret_cast<LRESULT>(brush);
}

bool isControlColor(UINT message) {
  return message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX || message == WM_CTLCOLORBTN ||
         message == WM_CTLCOLORSTATIC;
}

// Only buttons and labels are owner-drawn here; items of any other kind are left undrawn, yet both
// procedures still answer 1.
void drawItem(LPARAM lParam) {
  auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  KuxElement* e = kuxwinElementFromHwnd(item->hwndItem);
  if (!e) return;
  if (e->kind == kuxKindButton) kuxwinDrawImageButton(e, item);
  if (e->kind == kuxKindLabel) kuxwinDrawLabel(e, item);
}

// Example: a 640 by 480 client area stores RASTERSIZE "640x480". SIZE is removed so the raster
// size alone drives the refresh, layout runs only when the refresh returns 0 and there is a child,
// and the whole window is invalidated with erase.
void dialogResized(KuxElement* dialog, int width, int height) {
  char size[32];
  snprintf(size, sizeof size, "%ix%i", width, height);
  kuxEnvStoreAttribute(dialog, "RASTERSIZE", size);
  kuxTableRemove(dialog->env, "SIZE");
  if (kuxRefreshDialog(dialog) == 0 && dialog->firstChild) kuxApplyLayout(dialog->firstChild);
  InvalidateRect(kuxwinWindow(dialog), nullptr, TRUE);
}

// The state is 2 on minimize and 1 when leaving the minimized state.
void showCb(KuxElement* e, int state) { closeFor(e, kuxwinCall(e, "SHOW_CB", state)); }

// KUXWIN_MINIMIZE_STATE marks a minimized dialog between messages. Minimizing runs SHOW_CB and
// stores no size. Restoring from minimized runs SHOW_CB and skips the relayout, since the size is
// unchanged. Maximizing from minimized runs SHOW_CB and then relayouts. Any other size change only
// relayouts.
void dialogSize(KuxElement* e, WPARAM type, LPARAM lParam) {
  if (readsTrue(e, "KUXWIN_NOT_WM_SIZE")) return;
  bool minimized = kuxEnvGetAttribute(e, "KUXWIN_MINIMIZE_STATE") != nullptr;
  int width = LOWORD(lParam), height = HIWORD(lParam);
  if (type == SIZE_MINIMIZED) {
    showCb(e, 2);
    kuxEnvSetAttribute(e, "KUXWIN_MINIMIZE_STATE", "YES");
    return;
  }
  if (minimized && (type == SIZE_RESTORED || type == SIZE_MAXIMIZED)) {
    showCb(e, 1);
    kuxEnvSetAttribute(e, "KUXWIN_MINIMIZE_STATE", nullptr);
    if (type == SIZE_RESTORED) return;
  }
  dialogResized(e, width, height);
}

}  // namespace

// Creation messages come before the element is attached, so they go straight to the default
// procedure. The input handler sees each later message first, and its result wins when it reports
// the message handled.
LRESULT CALLBACK kuxwinDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (kuxwinIsCreationMessage(message)) return DefWindowProcA(window, message, wParam, lParam);
  kuxwinLastWindow = window;
  KuxElement* e = kuxwinElementFromHwnd(window);
  if (!e) return DefWindowProcA(window, message, wParam, lParam);
  if (LRESULT result; kuxwinDialogInput(window, e, message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_DESTROY:
      if (!KuxGetAttribute(e, "NOT_WM_DESTROY")) {
        // The close action runs on destroy only under a modal dialog, or in the main loop with no
        // nested loop running.
        if (kuxModalTop() >= 0 || (kuxLoopLevel() == 0 && kuxInMainLoop())) kuxCloseAction(e);
      }
      return 0;
    case WM_SIZE:
      dialogSize(e, wParam, lParam);
      return 0;
    case WM_PAINT: {
      const char* clip = KuxGetAttribute(e, "CLIPCHILDREN");
      if (clip && strcmp(clip, "YES") == 0)
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
      break;
    }
    case WM_DRAWITEM:
      drawItem(lParam);
      return 1;
    default:
      if (isControlColor(message))
        return controlColor(window, reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam));
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Same dispatch order as the dialog procedure: creation messages, then element lookup, then the
// canvas input handler, then the cases below.
LRESULT CALLBACK kuxwinCanvasProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (kuxwinIsCreationMessage(message)) return DefWindowProcA(window, message, wParam, lParam);
  kuxwinLastWindow = window;
  KuxElement* e = kuxwinElementFromHwnd(window);
  if (!e) return DefWindowProcA(window, message, wParam, lParam);
  if (LRESULT result; kuxwinCanvasInput(window, e, message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_PAINT: {
      const char* action = KuxGetAttribute(e, "ACTION");
      KuxCallback f = action ? KuxGetFunction(action) : nullptr;
      PAINTSTRUCT paint;
      // HDC_WMPAINT holds the address of the local paint.hdc, so it is valid only while the ACTION
      // callback runs; it is cleared before EndPaint. BeginPaint and EndPaint are paired even
      // without ACTION, which validates the update region.
      BeginPaint(window, &paint);
      KuxSetAttribute(e, "HDC_WMPAINT", reinterpret_cast<const char*>(&paint.hdc));
      if (f)
        KuxCallbackAs<int (*)(KuxElement*, double, double)>(f)(e, KuxGetFloat(e, "POSX"),
                                                               KuxGetFloat(e, "POSY"));
      KuxSetAttribute(e, "HDC_WMPAINT", nullptr);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_SIZE:
      // The map callback runs on a resize only while a canvas is being mapped.
      if (e->kind == kuxKindCanvas && KuxGetAttribute(e, "KUXWIN_IS_MAPPING")) kuxCallMapCb(e);
      if (KuxGetAttribute(e, "RESIZE_CB")) {
        // DRWIN_IGNORERESIZE skips one RESIZE_CB call and is then cleared, so the next resize is
        // reported again.
        if (KuxGetAttribute(e, "DRWIN_IGNORERESIZE"))
          KuxSetAttribute(e, "DRWIN_IGNORERESIZE", nullptr);
        else
          kuxwinCall(e, "RESIZE_CB", static_cast<int>(LOWORD(lParam)), static_cast<int>(HIWORD(lParam)));
      }
      return 0;
    case WM_DRAWITEM:
      drawItem(lParam);
      return 1;
    default:
      if (isControlColor(message))
        return controlColor(window, reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam));
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The element is looked up before the creation checks. WM_CREATE and WM_GETMINMAXINFO answer 0 and
// WM_NCCREATE answers 1, without any default processing. Without a saved original procedure, every
// message answers 0.
LRESULT CALLBACK kuxwinButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  KuxElement* e = kuxwinElementFromHwnd(window);
  kuxwinLastWindow = window;
  if (message == WM_CREATE || message == WM_GETMINMAXINFO) return 0;
  if (message == WM_NCCREATE) return 1;
  WNDPROC old = e ? kuxwinSavedProc(e, "__KUXWIN_BUTTONOLDPROC__") : nullptr;
  if (!old) return 0;
  // ACTION runs before the native button sees the release.
  if (message == WM_LBUTTONUP || (message == WM_KEYUP && wParam == VK_SPACE)) kuxwinButtonAction(window, e);
  // This range covers the left double-click and all right and middle button messages. They reach
  // kuxwinButtonMouse and then still go to the native button.
  if (message > WM_LBUTTONUP && message <= WM_MBUTTONDBLCLK) kuxwinButtonMouse(window, message, wParam, lParam, e);
  // WM_COMMAND is handled by kuxwinCommand and never reaches the native button.
  if (message == WM_COMMAND) return kuxwinCommand(window, wParam, lParam);
  return CallWindowProcA(old, window, message, wParam, lParam);
}
