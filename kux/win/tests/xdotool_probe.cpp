// A program shaped like the application's start-up, driven from outside
// through the X server as the application's end-to-end tests drive it: a
// dialog with a menu bar, an OpenGL canvas, a text and a button, callbacks
// bound by name, KuxMainLoop, at the screen x given (default 100). Prints the screen points a driver clicks, one
// line per callback (flushed at once), and at the end the loop's result and
// how many of its windows outlive KuxClose (Wine's per-thread IME window is
// the system's, not the toolkit's).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kux/kux.h"
#include "kux/win/kuxwin.h"
#include "kux/win/kuxwin_classes.h"

namespace {

void say(const char* format, int a = 0, int b = 0) {
  std::printf(format, a, b);
  std::fflush(stdout);
}

int onItem(KuxElement*) {
  say("item\n");
  return KUX_DEFAULT;
}

int onText(KuxElement*, int c, char*) {
  say("char %d\n", c);
  return KUX_DEFAULT;
}

int onButton(KuxElement*) {
  say("button\n");
  return KUX_DEFAULT;
}

HWND window(KuxElement* e) { return static_cast<HWND>(KuxGetNativeHandle(e)); }

void sayCentre(const char* name, const RECT& r) {
  std::printf("%s %d %d\n", name, static_cast<int>(r.left + r.right) / 2, static_cast<int>(r.top + r.bottom) / 2);
}

void sayCentre(const char* name, HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  sayCentre(name, r);
}

// States a driver waits for before its next input, printed as they change:
// "focus text" once the text holds the keyboard focus in the foreground
// window (keys typed before that are lost), "popup open" while a menu is
// shown (keys pressed before that go to the dialog).
HWND dialogWindow, textWindow;
bool menuShown;

BOOL CALLBACK findMenu(HWND w, LPARAM) {
  char name[16] = "";
  GetClassNameA(w, name, sizeof name);
  if (std::strcmp(name, "#32768") == 0 && IsWindowVisible(w)) menuShown = true;
  return !menuShown;
}

void CALLBACK watchState(HWND, UINT, UINT_PTR, DWORD) {
  static int focused = -1, menu = -1;
  int nowFocused = GetForegroundWindow() == dialogWindow && GetFocus() == textWindow;
  menuShown = false;
  EnumThreadWindows(GetCurrentThreadId(), findMenu, 0);
  if (nowFocused != focused) say(nowFocused ? "focus text\n" : "focus elsewhere\n");
  if (int(menuShown) != menu) say(menuShown ? "popup open\n" : "popup closed\n");
  focused = nowFocused;
  menu = menuShown;
}

BOOL CALLBACK countWindow(HWND w, LPARAM count) {
  char name[16] = "";
  GetClassNameA(w, name, sizeof name);
  if (std::strcmp(name, "IME") != 0) ++*reinterpret_cast<int*>(count);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  kuxSetDriver(kuxwinDriver());
  if (KuxOpen() != 0) return 2;
  KuxSetLanguage("ENGLISH");
  KuxGLCanvasOpen();
  KuxSetFunction("on_item", KuxCallbackOf(onItem));
  KuxSetFunction("on_text", KuxCallbackOf(onText));
  KuxSetFunction("on_button", KuxCallbackOf(onButton));
  KuxSetHandle("probeMenu", KuxMenu(KuxSubmenu("File", KuxMenu(KuxItem("Mark", "on_item"), nullptr)), nullptr));
  KuxElement* canvas = KuxGLCanvas("");
  KuxSetAttribute(canvas, "RASTERSIZE", "200x120");
  KuxElement* text = KuxText("on_text");
  KuxSetAttribute(text, "SIZE", "80x");
  KuxElement* button = KuxButton("Press", "on_button");
  KuxElement* dialog = KuxDialog(KuxVbox(canvas, text, button, nullptr));
  KuxSetAttributes(dialog, "TITLE=\"xdotool probe\", MENU=probeMenu");
  KuxShowXY(dialog, argc > 1 ? std::atoi(argv[1]) : 100, 100);

  RECT file;
  GetMenuItemRect(window(dialog), GetMenu(window(dialog)), 0, &file);
  sayCentre("menu", file);
  sayCentre("text", window(text));
  sayCentre("button", window(button));
  say("shown\n");
  dialogWindow = window(dialog);
  textWindow = window(text);
  SetTimer(nullptr, 0, 20, watchState);

  int result = KuxMainLoop();
  KuxDestroy(dialog);
  KuxClose();
  int windows = 0;
  EnumThreadWindows(GetCurrentThreadId(), countWindow, reinterpret_cast<LPARAM>(&windows));
  say("loop %d windows %d\n", result, windows);
  return 0;
}
