// Mouse, keys, pointer crossing and scroll bars of canvases, and the input
// side of push buttons.
#include <cstdio>

#include "kux/win/kuxw_input.h"
#include "kux/win/kuxw_scroll.h"
#include "kux/win/kuxwin_private.h"

#include <mmsystem.h>

namespace {

// Status texts handed to BUTTON_CB and MOTION_CB: one buffer for all canvases and one for all push
// buttons.
char canvasStatus[7];
char buttonStatus[7];
// Set while a canvas holds the capture taken on a button press; one flag is shared by all
// canvases.
int captured;
// Set on the first motion inside a canvas and cleared on WM_MOUSELEAVE, so ENTERWINDOW_CB fires
// once per visit.
int pointerInside;

void closeFor(KuxElement* e, int result) {
  if (result == KUX_CLOSE) kuxCloseAction(e);
}

// Coordinates are sign-extended from 16 bits, so a captured drag left of or above the canvas
// reports negative values rather than large positive ones.
int x16(LPARAM lParam) { return static_cast<short>(LOWORD(lParam)); }
int y16(LPARAM lParam) { return static_cast<short>(HIWORD(lParam)); }

struct MouseButton {
  int button;  // '1', '2', '3'
  bool press, doubleClick;
};

// A double click counts as a press with doubleClick set. Any other message gives button 0.
MouseButton mouseButton(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN: return {'1', true, false};
    case WM_MBUTTONDOWN: return {'2', true, false};
    case WM_RBUTTONDOWN: return {'3', true, false};
    case WM_LBUTTONDBLCLK: return {'1', true, true};
    case WM_MBUTTONDBLCLK: return {'2', true, true};
    case WM_RBUTTONDBLCLK: return {'3', true, true};
    case WM_LBUTTONUP: return {'1', false, false};
    case WM_MBUTTONUP: return {'2', false, false};
    case WM_RBUTTONUP: return {'3', false, false};
    default: return {0, false, false};
  }
}

void status(char* out, WPARAM keys, MouseButton b) {
  KuxwMouseState s{.shift = (keys & MK_SHIFT) != 0, .ctrl = (keys & MK_CONTROL) != 0,
                   .left = (keys & MK_LBUTTON) != 0, .middle = (keys & MK_MBUTTON) != 0,
                   .right = (keys & MK_RBUTTON) != 0};
  // On a release the button's MK_ bit is already clear in wParam, so the released button is passed
  // separately. On a press wParam still carries it, and 0 is passed.
  kuxwMouseStatus(out, s, b.press ? 0 : static_cast<char>(b.button), b.doubleClick);
}

int callButton(KuxElement* e, MouseButton b, LPARAM lParam, char* text) {
  return kuxwinCall(e, "BUTTON_CB", b.button, b.press ? 1 : 0, x16(lParam), y16(lParam), text);
}

void setClassCursor(HWND window) {
  // Sends WM_SETCURSOR as if the pointer were over the client area, which puts back the class
  // cursor after a callback.
  SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

void releaseCapture() {
  captured = 0;
  ReleaseCapture();
}

void canvasButton(HWND window, KuxElement* e, UINT message, WPARAM wParam, LPARAM lParam) {
  MouseButton b = mouseButton(message);
  bool hasCallback = KuxGetAttribute(e, "BUTTON_CB") != nullptr;
  if (b.press) {
    // Focus moves on every press, even when there is no BUTTON_CB.
    kuxwinTakeFocus(e);
    if (!hasCallback) return;
    status(canvasStatus, wParam, b);
    // Capture is taken before the callback so that the release and any drag outside the canvas
    // still arrive here.
    SetCapture(window);
    captured = 1;
    if (callButton(e, b, lParam, canvasStatus) == KUX_CLOSE) {
      kuxCloseAction(e);
      releaseCapture();
    }
    // Skipped when the callback closed the dialog, since the capture was then released just above.
    if (captured) setClassCursor(window);
    return;
  }
  if (!hasCallback) return;
  status(canvasStatus, wParam, b);
  if (captured) releaseCapture();
  closeFor(e, callButton(e, b, lParam, canvasStatus));
  setClassCursor(window);
}

void trackMouseLeave(HWND window) {
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = window;
  track.dwHoverTime = 1;
  TrackMouseEvent(&track);
}

void canvasMotion(HWND window, KuxElement* e, WPARAM wParam, LPARAM lParam) {
  // Leave tracking ends after each WM_MOUSELEAVE, so it is renewed on every motion to keep leave
  // messages coming.
  trackMouseLeave(window);
  if (!pointerInside) {
    pointerInside = 1;
    closeFor(e, kuxwinCall(e, "ENTERWINDOW_CB"));
  }
  bool hasCallback = KuxGetAttribute(e, "MOTION_CB") != nullptr;
  // A canvas class without a cursor hides the pointer.
  if (!GetClassLongPtrA(window, GCLP_HCURSOR)) SetCursor(nullptr);
  if (!hasCallback) return;
  // An empty MouseButton passes button 0, so MOTION_CB sees only the held buttons from wParam.
  status(canvasStatus, wParam, {});
  kuxwinCall(e, "MOTION_CB", x16(lParam), y16(lParam), canvasStatus);
  // A capture is kept only while some mouse button is still held.
  if (captured && !(wParam & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON))) releaseCapture();
}

void canvasKey(KuxElement* e, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!KuxGetAttribute(e, "KEYPRESS_CB")) return;
  int code = kuxwinTranslateKey(static_cast<int>(wParam));
  if (!code) return;
  bool pressed = message == WM_KEYDOWN;
  // Bit 30 of lParam is set when the key was already down, so a held key yields one press and, on
  // WM_KEYUP, one release.
  if (pressed && (lParam & (1 << 30))) return;  // auto-repeat
  closeFor(e, kuxwinCall(e, "KEYPRESS_CB", code, pressed ? 1 : 0));
}

KuxwScrollOp scrollOp(int code) {
  switch (code) {
    case SB_LINEUP: return KuxwScrollOp::LineBack;
    case SB_LINEDOWN: return KuxwScrollOp::LineForward;
    case SB_PAGEUP: return KuxwScrollOp::PageBack;
    case SB_PAGEDOWN: return KuxwScrollOp::PageForward;
    case SB_THUMBTRACK: return KuxwScrollOp::Track;
    case SB_ENDSCROLL: return KuxwScrollOp::End;
    default: return KuxwScrollOp::None;
  }
}

// Callback op codes by step, for each bar (SB_ codes share values across bars).
int scrollCode(KuxwScrollOp op, bool horizontal) {
  // None gives 0, but canvasScroll returns before None can reach this.
  switch (op) {
    case KuxwScrollOp::LineBack: return horizontal ? 8 : 1;
    case KuxwScrollOp::LineForward: return horizontal ? 9 : 2;
    case KuxwScrollOp::PageBack: return horizontal ? 6 : 3;
    case KuxwScrollOp::PageForward: return horizontal ? 7 : 4;
    case KuxwScrollOp::Track: return horizontal ? 11 : 12;
    case KuxwScrollOp::End: return horizontal ? 10 : 5;
    case KuxwScrollOp::None: break;
  }
  return 0;
}

void canvasScroll(HWND window, KuxElement* e, WPARAM wParam, bool horizontal) {
  KuxwScrollOp op = scrollOp(LOWORD(wParam));
  if (op == KuxwScrollOp::None) return;
  float lo = KuxGetFloat(e, horizontal ? "XMIN" : "YMIN");
  float hi = KuxGetFloat(e, horizontal ? "XMAX" : "YMAX");
  float delta = KuxGetFloat(e, horizontal ? "DX" : "DY");
  int bar = horizontal ? SB_HORZ : SB_VERT;
  // The page follows the same rule as the bar's set-up, so steps match the thumb size that DX or
  // DY gave.
  int page = kuxwScrollPage(lo, hi, delta);
  KuxwScrollStep step = kuxwScrollStepOf(op, page, GetScrollPos(window, bar), HIWORD(wParam));
  // kuxwScrollStepOf decides whether the bar moves. The value reported below comes from
  // step.reported, not from the bar.
  if (step.moves) SetScrollPos(window, bar, step.position, TRUE);
  const char* posName = horizontal ? "POSX" : "POSY";
  // Example: with XMIN 0 and XMAX 10, a reported position of 15000 gives 10 * 15000 / 30000 = 5.
  float value = static_cast<float>(kuxwScrollValue(lo, hi, step.reported));
  bool hasCallback = KuxGetAttribute(e, "SCROLL_CB") != nullptr;
  // POSX or POSY is written at the end of every scroll. While tracking, it is written only when
  // SCROLL_CB will read it.
  bool stores = op == KuxwScrollOp::End || (op == KuxwScrollOp::Track && hasCallback);
  if (stores) KuxStoreAttributeF(e, posName, "%f", value);
  if (!hasCallback) {
    // Without a callback, the canvas is redrawn while tracking and at the end; line and page steps
    // alone do not redraw it.
    if (op == KuxwScrollOp::Track || op == KuxwScrollOp::End) InvalidateRect(window, nullptr, FALSE);
    return;
  }
  // SCROLL_CB receives both positions: the one just worked out and the other axis's stored value.
  float posx = horizontal ? value : KuxGetFloat(e, "POSX");
  float posy = horizontal ? KuxGetFloat(e, "POSY") : value;
  kuxwinCall(e, "SCROLL_CB", scrollCode(op, horizontal), posx, posy);
}

void wom(KuxElement* e, UINT message) {
  // Open gives 1, close -1 and MM_WOM_DONE 0.
  int state = message == MM_WOM_OPEN ? 1 : message == MM_WOM_CLOSE ? -1 : 0;
  kuxwinCall(e, "WOM", state);
}

}  // namespace

void kuxwinCanvasDestroying(HWND window) {
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof track;
  track.dwFlags = TME_QUERY;
  // A window still waiting for a WM_MOUSELEAVE gets none after destruction. Clearing pointerInside
  // here keeps the next canvas entered from missing its ENTERWINDOW_CB.
  if (TrackMouseEvent(&track) && track.hwndTrack == window && (track.dwFlags & TME_LEAVE)) pointerInside = 0;
}

// Returns true with *result set for the messages it handles. False leaves the message to the
// caller.
bool kuxwinCanvasInput(HWND window, KuxElement* e, UINT message, WPARAM wParam, LPARAM lParam,
                       LRESULT* result) {
  *result = 0;
  switch (message) {
    case WM_SETFOCUS: kuxwinGetFocusCb(e); return true;
    case WM_KILLFOCUS: kuxwinKillFocus(e, reinterpret_cast<HWND>(wParam)); return true;
    case WM_KEYDOWN:
    case WM_KEYUP: canvasKey(e, message, wParam, lParam); return true;
    // DLGC_WANTCHARS asks the dialog manager to pass character keys on to the canvas.
    case WM_GETDLGCODE: *result = DLGC_WANTCHARS; return true;
    case WM_LBUTTONDOWN: case WM_MBUTTONDOWN: case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK: case WM_MBUTTONDBLCLK: case WM_RBUTTONDBLCLK:
    case WM_LBUTTONUP: case WM_MBUTTONUP: case WM_RBUTTONUP:
      canvasButton(window, e, message, wParam, lParam);
      return true;
    case WM_MOUSEMOVE: canvasMotion(window, e, wParam, lParam); return true;
    case WM_MOUSELEAVE:
      pointerInside = 0;
      closeFor(e, kuxwinCall(e, "LEAVEWINDOW_CB"));
      return true;
    // Wheel messages are swallowed and reach no callback.
    case WM_MOUSEWHEEL: return true;
    case WM_INITMENU:
      // A menu taking over the mouse ends a canvas capture.
      if (captured) releaseCapture();
      return true;
    case WM_HSCROLL:
    case WM_VSCROLL: canvasScroll(window, e, wParam, message == WM_HSCROLL); return true;
    case WM_COMMAND: *result = kuxwinCommand(window, wParam, lParam); return true;
    case WM_DROPFILES: kuxwinDropFiles(reinterpret_cast<HDROP>(wParam), e); return true;
    case MM_WOM_OPEN:
    case MM_WOM_CLOSE:
    case MM_WOM_DONE: wom(e, message); return true;
    default: return false;
  }
}

void kuxwinButtonAction(HWND, KuxElement* e) { closeFor(e, kuxwinCall(e, "ACTION")); }

void kuxwinButtonMouse(HWND, UINT message, WPARAM wParam, LPARAM lParam, KuxElement* e) {
  MouseButton b = mouseButton(message);
  // Only left double clicks and the middle and right buttons reach BUTTON_CB.
  if (b.button == 0 || (b.button == '1' && !b.doubleClick)) return;  // a left click is ACTION
  if (b.press) {
    kuxwinTakeFocus(e);
    if (!KuxGetAttribute(e, "BUTTON_CB")) return;
    status(buttonStatus, wParam, b);
    if (callButton(e, b, lParam, buttonStatus) == KUX_CLOSE) {
      kuxCloseAction(e);
      // Only the Windows capture is released. The canvas flag captured is not touched by push
      // buttons.
      ReleaseCapture();
    }
    return;
  }
  if (!KuxGetAttribute(e, "BUTTON_CB")) return;
  status(buttonStatus, wParam, b);
  closeFor(e, callButton(e, b, lParam, buttonStatus));
}
