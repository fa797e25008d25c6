// The text-edit subclass: every typed character, Delete, cut and paste is
// applied first, then offered to ACTION with the old state still readable; the
// result keeps, undoes or replaces it. Single-line texts with a MASK also
// undo rejected characters and complete fixed ones.
#include <string>

#include "kux/win/kuxw_focus.h"
#include "kux/win/kuxwin_private.h"

namespace {

// A rejected masked character is undone in two steps: the text at once, the
// caret at the key's release. Only the focused window gets keys, so one
// state serves every text.
enum RestoreState { kNone = 0, kWaiting = 1, kUndoing = 2 };
RestoreState restoreState = kNone;
DWORD keyDownSelStart, keyDownSelEnd;  // the selection at the last key-down
bool caretHidden;
bool keyTaken;  // see kuxwinTextTookKey

struct EditState {
  KuxElement* e;
  HWND window;
  std::string text;
  POINT caret{};
  DWORD selStart = 0, selEnd = 0;
  SCROLLINFO vertical{}, horizontal{};
};

std::string valueOf(KuxElement* e) {
  const char* v = KuxGetAttribute(e, "VALUE");
  return v ? v : "";
}

std::string copyOf(const char* text, bool* present) {
  *present = text != nullptr;
  return text ? text : "";
}

SCROLLINFO scrollInfo(HWND window, int bar) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_PAGE | SIF_POS;
  GetScrollInfo(window, bar, &info);
  return info;
}

EditState save(KuxElement* e, HWND window) {
  EditState s{.e = e, .window = window, .text = valueOf(e)};
  GetCaretPos(&s.caret);
  SendMessageA(window, EM_GETSEL, reinterpret_cast<WPARAM>(&s.selStart), reinterpret_cast<LPARAM>(&s.selEnd));
  if (e->kind == kuxKindMultiLine) s.vertical = scrollInfo(window, SB_VERT);
  s.horizontal = scrollInfo(window, SB_HORZ);
  return s;
}

void restore(EditState& s, const std::string* compare) {
  if (!compare || valueOf(s.e) == *compare) KuxStoreAttribute(s.e, "VALUE", s.text.c_str());
  SendMessageA(s.window, EM_SETSEL, s.selStart, s.selEnd);
  if (s.e->kind == kuxKindMultiLine) {
    SendMessageA(s.window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, s.vertical.nPos), 0);
    SetScrollInfo(s.window, SB_VERT, &s.vertical, TRUE);
    SetScrollInfo(s.window, SB_HORZ, &s.horizontal, TRUE);
    SendMessageA(s.window, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, s.horizontal.nPos), 0);
  }
  SetCaretPos(s.caret.x, s.caret.y);
}

KuxCallback actionOf(KuxElement* e) {
  const char* name = KuxGetAttribute(e, "ACTION");
  return name ? KuxGetFunction(name) : nullptr;
}

// How an ACTION call settled.
enum Settled { kKept, kReplaced, kMovedFocus, kClosed };

// One ACTION call and its settling. A replacement key is fed to the control
// as typed, but Tab and Shift+Tab move the focus as those keys do in a dialog.
Settled textAction(KuxElement* e, KuxCallback f, WNDPROC old, HWND window, UINT message,
                   WPARAM wParam, LPARAM lParam, const std::string& oldText, int code) {
  EditState state = save(e, window);
  bool hasCaret, hasSelection;
  std::string caret = copyOf(KuxGetAttribute(e, "CARET"), &hasCaret);
  std::string selection = copyOf(KuxGetAttribute(e, "SELECTION"), &hasSelection);
  // Enter never reaches a single-line control: it would only beep.
  if (!(e->kind == kuxKindText && message == WM_CHAR && wParam == VK_RETURN))
    CallWindowProcA(old, window, message, wParam, lParam);
  std::string newText = valueOf(e);
  kuxEnvSetAttribute(e, "VALUE", oldText.c_str());
  kuxEnvSetAttribute(e, "CARET", hasCaret ? caret.c_str() : nullptr);
  kuxEnvSetAttribute(e, "SELECTION", hasSelection ? selection.c_str() : nullptr);
  kuxEnvSetAttribute(e, "IGNORE_DRIVER_KUXWIN", "YES");
  int result = KuxCallbackAs<int (*)(KuxElement*, int, char*)>(f)(e, code ? code : static_cast<int>(wParam),
                                                                   newText.data());
  for (const char* name : {"IGNORE_DRIVER_KUXWIN", "VALUE", "CARET", "SELECTION"})
    kuxEnvSetAttribute(e, name, nullptr);
  switch (result) {
    case KUX_DEFAULT: return kKept;
    case KUX_IGNORE: restore(state, &newText); return kKept;
    case KUX_CLOSE:
      restore(state, &newText);
      kuxCloseAction(kuxwinElementFromHwnd(GetParent(window)));
      return kClosed;
    case K_TAB:
    case K_sTAB:
      restore(state, &newText);
      if (result == K_TAB)
        KuxNextField(e);
      else
        KuxPreviousField(e);
      return kMovedFocus;
    default:
      restore(state, nullptr);
      CallWindowProcA(old, window, WM_CHAR, static_cast<WPARAM>(result), message == WM_CHAR ? lParam : 0);
      return kReplaced;
  }
}

void sendKey(HWND window, int key, LPARAM lParam) {
  SendMessageA(window, WM_KEYDOWN, key, lParam);
  SendMessageA(window, WM_KEYUP, key, lParam);
}

void maskStep(KuxElement* e, HWND window, WPARAM character, const std::string& oldText) {
  KuxwinMask* mask = kuxwinMaskOf(e);
  if (e->kind != kuxKindText || !mask) return;
  std::string value = valueOf(e);
  char completion[KUX_MASK_COMPLETION_MAX + 1] = "";
  mask->match = kuxMaskMatch(mask->mask, value.c_str(), completion);
  if (mask->match == 0) {
    KuxStoreAttribute(e, "VALUE", oldText.c_str());
    restoreState = kWaiting;
    if (!caretHidden) caretHidden = HideCaret(window) != 0;
  } else if (character == VK_BACK && completion[0]) {
    mask->match = 2;
  } else if (completion[0]) {
    SetWindowTextA(window, (value + completion).c_str());  // the whole text, whatever its length
    sendKey(window, VK_END, 79);
  }
}

LRESULT onChar(KuxElement* e, WNDPROC old, HWND window, WPARAM wParam, LPARAM lParam) {
  std::string oldText = valueOf(e);
  if (KuxCallback f = actionOf(e)) {
    if (textAction(e, f, old, window, WM_CHAR, wParam, lParam, oldText, 0) != kReplaced) return 0;
  } else {
    CallWindowProcA(old, window, WM_CHAR, wParam, lParam);
  }
  maskStep(e, window, wParam, oldText);
  return 0;
}

LRESULT onKeyDown(KuxElement* e, WNDPROC old, HWND window, WPARAM wParam, LPARAM lParam) {
  KuxCallback f = actionOf(e);
  if (restoreState == kNone && e->kind == kuxKindText) {
    SendMessageA(window, EM_GETSEL, reinterpret_cast<WPARAM>(&keyDownSelStart),
                 reinterpret_cast<LPARAM>(&keyDownSelEnd));
    // ACTION sees Enter and Escape before the dialog keys take them; a key it
    // turned into another, or that closed the dialog, is not theirs any more.
    if ((wParam == VK_RETURN || wParam == VK_ESCAPE) && f) {
      keyTaken = textAction(e, f, old, window, WM_CHAR, wParam, lParam, valueOf(e), 0) != kKept;
      return 0;
    }
  }
  if (wParam == VK_DELETE && f) {
    textAction(e, f, old, window, WM_KEYDOWN, wParam, lParam, valueOf(e), K_DEL);
    return 0;
  }
  // Up and Down only move a single line's caret, so ACTION is offered them too:
  // the data-entry dialog moves between its fields with them.
  if (e->kind == kuxKindText && f && restoreState == kNone) {
    int code = kuxwinTranslateKey(static_cast<int>(wParam));
    if (code == K_UP || code == K_DOWN) {
      textAction(e, f, old, window, WM_KEYDOWN, wParam, lParam, valueOf(e), code);
      return 0;
    }
  }
  return CallWindowProcA(old, window, WM_KEYDOWN, wParam, lParam);
}

// The release of a rejected masked key: the caret goes back where the key
// found it, in one step (the text may have scrolled, the caret may be at its end).
LRESULT onRejectedKeyUp(KuxElement* e, WNDPROC old, HWND window, WPARAM wParam, LPARAM lParam) {
  CallWindowProcA(old, window, WM_KEYUP, wParam, lParam);
  restoreState = kUndoing;
  SendMessageA(window, EM_SETSEL, keyDownSelStart, keyDownSelEnd);
  SendMessageA(window, EM_SCROLLCARET, 0, 0);
  restoreState = kNone;
  if (caretHidden) ShowCaret(window);
  caretHidden = false;
  kuxwinCallMaskCb(e, 0);
  return 0;
}

}  // namespace

bool kuxwinTextTookKey() {
  bool taken = keyTaken;
  keyTaken = false;
  return taken;
}

KuxwinMask* kuxwinMaskOf(KuxElement* e) {
  return reinterpret_cast<KuxwinMask*>(kuxTableGet(e->env, "__KUXWIN_TXTINFO__"));
}

void kuxwinCallMaskCb(KuxElement* e, int flag) { kuxwinCall(e, "MASK_CB", flag); }

LRESULT CALLBACK kuxwinTextProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (kuxwinIsCreationMessage(message)) return DefWindowProcA(window, message, wParam, lParam);
  KuxElement* e = kuxwinElementFromHwnd(window);
  if (!kuxwinIsKind(e, {kuxKindText, kuxKindMultiLine})) return 0;
  WNDPROC old = kuxwinSavedProc(e, "__KUXWIN_TEXTOLDPROC__");
  if (!old) return 0;
  switch (message) {
    case WM_CHAR: return onChar(e, old, window, wParam, lParam);
    case WM_KEYDOWN: return onKeyDown(e, old, window, wParam, lParam);
    case WM_KEYUP:
      if (e->kind == kuxKindText && restoreState == kWaiting) return onRejectedKeyUp(e, old, window, wParam, lParam);
      break;
    case WM_CUT:
    case WM_PASTE:
      if (KuxCallback f = actionOf(e)) {
        textAction(e, f, old, window, message, wParam, lParam, valueOf(e), message == WM_CUT ? 24 : 22);
        return 0;
      }
      break;
    default: break;
  }
  return CallWindowProcA(old, window, message, wParam, lParam);
}
