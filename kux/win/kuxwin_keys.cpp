// Keys on the real queue: translation with the thread's key state, key
// callbacks by key name, the message hook that calls them before a message
// is dispatched, the focus hook, and the message-box mode that silences both.
#include "kux/win/kuxw_keys.h"
#include "kux/win/kuxwin_private.h"

namespace {

HHOOK messageHook;
HHOOK focusHook;
int messageBoxMode;

bool held(int virtualKey) { return GetKeyState(virtualKey) < 0; }

KuxwModifiers modifiers() {
  return {.shift = held(VK_SHIFT), .ctrl = held(VK_CONTROL), .alt = held(VK_MENU),
          .capsLock = (GetKeyState(VK_CAPITAL) & 1) != 0};
}

bool takesKeys(KuxElement* e) {
  return !kuxwinIsKind(e, {kuxKindLabel, kuxKindFrame, kuxKindItem, kuxKindRadio});
}

// The message a key callback's result turns the key into, in place.
void rewrite(MSG* message, KuxElement* e, int result) {
  if (result == KUX_CLOSE) {
    HWND w = kuxwinWindow(e);
    message->hwnd = e->kind == kuxKindDialog ? w : GetParent(w);
    message->message = WM_SYSCOMMAND;
    message->wParam = SC_CLOSE;
    message->lParam = 0;
  } else if (result == KUX_IGNORE) {
    message->message = WM_DEADCHAR;
  }
}

// A menu being tracked takes the keys it reads from the queue: they are not
// the focused element's.
bool inMenuMode() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetCurrentThreadId(), &info) && (info.flags & GUI_INMENUMODE);
}

void keyMessage(MSG* message) {
  KuxElement* e = kuxwinElementFromHwnd(message->hwnd);
  if (!e || inMenuMode()) return;
  int result = 0;
  if (message->message == WM_CHAR) {
    int c = static_cast<int>(message->wParam);
    if (!takesKeys(e) || kuxwinIsKind(e, {kuxKindMenu, kuxKindSubmenu}) || !kuxwIsHookedPunctuation(c))
      return;
    result = kuxwinKeyPress(e, c + KUXW_PSEUDO_KEY_OFFSET);
  } else {
    int key = static_cast<int>(message->wParam);
    // The canvas or text sees Enter and Escape before the dialog keys take
    // them; one its text's ACTION took goes no further.
    if (kuxwinIsKind(e, {kuxKindCanvas, kuxKindText}) && (key == VK_RETURN || key == VK_ESCAPE)) {
      SendMessageA(message->hwnd, message->message, message->wParam, message->lParam);
      if (kuxwinTextTookKey()) {
        message->message = WM_DEADCHAR;
        return;
      }
    }
    // 189 is the minus key and the apostrophe's pseudo key: minus comes as WM_CHAR.
    if (!takesKeys(e) || key == 189) return;
    result = kuxwinKeyPress(e, key);
  }
  rewrite(message, e, result);
}

LRESULT CALLBACK getMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  if (messageBoxMode) return 0;
  auto* message = reinterpret_cast<MSG*>(lParam);
  // A message only looked at (PM_NOREMOVE) comes again when it is taken.
  if (code == HC_ACTION && wParam == PM_REMOVE && message->hwnd &&
      (message->message == WM_CHAR || message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN))
    keyMessage(message);
  return CallNextHookEx(messageHook, code, wParam, lParam);
}

LRESULT CALLBACK callWndRetHook(int code, WPARAM wParam, LPARAM lParam) {
  if (messageBoxMode) return 0;
  auto* call = reinterpret_cast<CWPRETSTRUCT*>(lParam);
  if (kuxwinIsCreationMessage(call->message) || code != HC_ACTION || !IsWindow(call->hwnd))
    return CallNextHookEx(focusHook, code, wParam, lParam);
  if (call->message != WM_SETFOCUS && call->message != WM_KILLFOCUS)
    return CallNextHookEx(focusHook, code, wParam, lParam);
  KuxElement* e = kuxwinElementFromHwnd(call->hwnd);
  // Canvases and dialogs handle their focus in their own procedures.
  if (!e || kuxwinIsKind(e, {kuxKindCanvas, kuxKindDialog})) return 0;
  if (call->message == WM_SETFOCUS) {
    if (KuxElement* dialog = KuxGetDialog(e))
      kuxEnvSetAttribute(dialog, "LASTFOCUS_KUXWIN", reinterpret_cast<const char*>(e));
  } else {
    kuxwinKillFocus(e, reinterpret_cast<HWND>(call->wParam));
  }
  return 0;
}

}  // namespace

int kuxwinTranslateKey(int virtualKey) { return kuxwTranslateKey(virtualKey, modifiers()); }

int kuxwinKeyPress(KuxElement* e, int virtualKey) {
  int code = kuxwinTranslateKey(virtualKey);
  return code ? kuxwinCallKey(e, code) : 0;
}

int kuxwinCallKey(KuxElement* e, int code) {
  const char* name = kuxKeyCodeToName(code);
  for (KuxElement* level = e; level; level = level->parent) {
    const char* callback = KuxGetAttribute(level, name);
    if (!callback) callback = KuxGetAttribute(level, "K_ANY");
    if (!callback) continue;
    KuxCallback f = KuxGetFunction(callback);
    if (!f) return 0;
    int result = KuxCallbackAs<int (*)(KuxElement*, int)>(f)(e, code);
    if (result != KUX_CONTINUE) return result;
  }
  return 0;
}

void kuxwinHooksInstall() {
  DWORD thread = GetCurrentThreadId();
  if (!messageHook) messageHook = SetWindowsHookExA(WH_GETMESSAGE, getMessageHook, nullptr, thread);
  if (!focusHook) focusHook = SetWindowsHookExA(WH_CALLWNDPROCRET, callWndRetHook, nullptr, thread);
}

void kuxwinHooksRemove() {
  if (messageHook) UnhookWindowsHookEx(messageHook);
  if (focusHook) UnhookWindowsHookEx(focusHook);
  messageHook = focusHook = nullptr;
}

void kuxwinMessageBoxModeOn() { messageBoxMode = 1; }
void kuxwinMessageBoxModeOff() { messageBoxMode = 0; }
