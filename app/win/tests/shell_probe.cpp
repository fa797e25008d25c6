/*
 * Implements the test probes with Win32, OpenGL and ImageMagick's import command. Menu bars are
 * read recursively into MenuEntry trees, and client rectangles are mapped to screen pixels. Screen
 * areas are read from the X server through a pipe or written as PNG files. closeWhenShown records
 * the set of visible top-level windows and starts a Windows thread that waits, under
 * winewait::until, for a window outside that set. The thread notes that window, saves its picture
 * and closes it. joinWatcher must follow: it sets the stop flag, waits for the thread, reads its
 * exit status and deletes the Watch.
 */
#include "shell_probe.h"

#include <windows.h>
#include <GL/gl.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <set>

#include "testing/wine_wait.h"

namespace shell_probe {

namespace {

HWND hwnd(void* w) { return static_cast<HWND>(w); }

// Walks the items by position. An item with a submenu gets its children filled by recursion and
// keeps id 0; any other item takes its command id. Labels longer than the 255-character buffer are
// cut.
std::vector<MenuEntry> entriesOf(HMENU menu) {
  std::vector<MenuEntry> out;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MenuEntry entry;
    char label[256] = "";
    GetMenuStringA(menu, UINT(i), label, sizeof label, MF_BYPOSITION);
    entry.label = label;
    if (HMENU sub = GetSubMenu(menu, i)) {
      entry.children = entriesOf(sub);
    } else {
      entry.id = GetMenuItemID(menu, i);
    }
    out.push_back(entry);
  }
  return out;
}

// The crop geometry is width x height + left + top. The output carries a format prefix, such as
// "rgb:-" for standard output or "png:path". Standard error is discarded so that only pixel bytes
// reach a pipe.
std::string importCommand(Rect a, const char* output) {
  char command[256];
  snprintf(command, sizeof command, "import -window root -crop %dx%d+%d+%d -depth 8 %s 2>/dev/null",
           a.width, a.height, a.left, a.top, output);
  return command;
}

BOOL CALLBACK noteShown(HWND w, LPARAM shown) {
  if (IsWindowVisible(w)) reinterpret_cast<std::set<HWND>*>(shown)->insert(w);
  return TRUE;
}

std::set<HWND> shownWindows() {
  std::set<HWND> shown;
  EnumWindows(noteShown, reinterpret_cast<LPARAM>(&shown));
  return shown;
}

// Shared by the caller and the watcher thread. stop is written by joinWatcher and read by the
// thread, hence atomic. Only windows absent from shownBefore count as newly shown.
struct Watch {
  std::string title, png;
  SeenWindow* seen;
  std::set<HWND> shownBefore;
  std::atomic<bool> stop{false};
  HANDLE thread = nullptr;
};

BOOL CALLBACK noteChild(HWND child, LPARAM seen) {
  char text[256] = "";
  GetWindowTextA(child, text, sizeof text);
  if (*text) reinterpret_cast<SeenWindow*>(seen)->texts.push_back(text);
  return TRUE;
}

// Overwrites the result on each match, so the last push button in enumeration order wins. The
// class name is compared without regard to case.
BOOL CALLBACK noteLastButton(HWND child, LPARAM last) {
  char name[16] = "";
  GetClassNameA(child, name, sizeof name);
  const LONG kind = GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK;
  if (!lstrcmpiA(name, "Button") && (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON))
    *reinterpret_cast<HWND*>(last) = child;
  return TRUE;
}

void note(HWND w, Watch* watch) {
  // Painted for the screenshot (the owner's thread paints it while it waits).
  RedrawWindow(w, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  char title[256] = "";
  GetWindowTextA(w, title, sizeof title);
  RECT r{};
  GetWindowRect(w, &r);
  SeenWindow& seen = *watch->seen;
  seen.found = true;
  seen.title = title;
  seen.frame = {r.left, r.top, r.right - r.left, r.bottom - r.top};
  EnumChildWindows(w, noteChild, reinterpret_cast<LPARAM>(&seen));
  saveScreen(seen.frame, watch->png);
}

// Posted, not sent: the window's thread may be busy until it is closed.
void dismiss(HWND w) {
  // The WM_COMMAND carries the button's control id and BN_CLICKED, as a click on it would. A
  // window without any push button gets WM_CLOSE instead.
  HWND button = nullptr;
  EnumChildWindows(w, noteLastButton, reinterpret_cast<LPARAM>(&button));
  if (button)
    PostMessageA(w, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
  else
    PostMessageA(w, WM_CLOSE, 0, 0);
}

// A Windows thread: Win32 calls need one (a bare std::thread has no Wine
// thread block). Its status is 0 when it closed the window awaited.
DWORD WINAPI watchWindows(void* arg) {
  Watch& watch = *static_cast<Watch*>(arg);
  HWND w = nullptr;
  // True on the first window not shown before, or once stop is set. When stop ends the wait with
  // no window, w stays null and the thread's status is 1. A wait that exceeds its bound also gives
  // 1.
  auto shown = [&] {
    for (HWND candidate : shownWindows())
      if (!watch.shownBefore.count(candidate)) {
        w = candidate;
        return true;
      }
    return watch.stop.load();
  };
  if (!winewait::until("a window \"" + watch.title + "\" shown", shown) || !w) return 1;
  note(w, &watch);
  const bool awaited = watch.seen->title == watch.title;
  if (!awaited)
    winewait::report("the window \"" + watch.seen->title + "\" shown where \"" + watch.title + "\" was awaited");
  // A window of the wrong title is closed too, so the call it holds still returns.
  dismiss(w);
  return awaited ? 0 : 1;
}

}  // namespace

void* closeWhenShown(const char* title, const std::string& png, SeenWindow* seen) {
  // The snapshot is taken before the thread starts, so any window shown after this call counts as
  // new. The Watch lives until joinWatcher.
  auto* watch = new Watch{title, png, seen, shownWindows()};
  watch->thread = CreateThread(nullptr, 0, watchWindows, watch, 0, nullptr);
  return watch;
}

bool joinWatcher(void* watcher) {
  std::unique_ptr<Watch> watch(static_cast<Watch*>(watcher));
  watch->stop = true;
  // Starts at 1, so a failed GetExitCodeThread reads as failure. The infinite wait relies on the
  // thread's own bounded wait.
  DWORD status = 1;
  WaitForSingleObject(watch->thread, INFINITE);
  GetExitCodeThread(watch->thread, &status);
  CloseHandle(watch->thread);
  return status == 0;
}

std::vector<MenuEntry> menuBar(void* window) {
  HMENU bar = GetMenu(hwnd(window));
  return bar ? entriesOf(bar) : std::vector<MenuEntry>{};
}

void command(void* window, unsigned id) { SendMessageA(hwnd(window), WM_COMMAND, id, 0); }

Rect screenRect(void* window) {
  RECT r{};
  GetClientRect(hwnd(window), &r);
  POINT origin{0, 0};
  ClientToScreen(hwnd(window), &origin);
  return {origin.x, origin.y, r.right - r.left, r.bottom - r.top};
}

std::vector<unsigned char> grabScreen(Rect area) {
  std::vector<unsigned char> rgb(size_t(area.width) * size_t(area.height) * 3);
  FILE* p = popen(importCommand(area, "rgb:-").c_str(), "r");
  if (!p) return {};
  const size_t got = fread(rgb.data(), 1, rgb.size(), p);
  pclose(p);
  if (got != rgb.size()) return {};
  return rgb;
}

bool saveScreen(Rect area, const std::string& path) {
  return system(importCommand(area, ("png:" + path).c_str()).c_str()) == 0;
}

std::string windowText(void* window) {
  char text[256] = "";
  GetWindowTextA(hwnd(window), text, sizeof text);
  return text;
}

void setEnvironment(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }

std::vector<unsigned char> readBackBuffer(int width, int height) {
  std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
  glFinish();
  glReadBuffer(GL_BACK);
  // A pack alignment of 1 keeps rows at exactly width * 3 bytes. For example, width 1279 gives
  // 3837 bytes per row rather than 3840. The setting is left changed in the context.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

unsigned long windowStyle(void* window) { return GetWindowLongA(hwnd(window), GWL_STYLE); }


unsigned glError() { return glGetError(); }
bool hasCurrentContext() { return wglGetCurrentContext() != nullptr; }

}  // namespace shell_probe
