#include "shell_probe.h"

#include <windows.h>
#include <GL/gl.h>

#include <cstdio>

#include "testing/wine_wait.h"

namespace shell_probe {

namespace {

HWND hwnd(void* w) { return static_cast<HWND>(w); }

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

std::string importCommand(Rect a, const char* output) {
  char command[256];
  snprintf(command, sizeof command, "import -window root -crop %dx%d+%d+%d -depth 8 %s 2>/dev/null",
           a.width, a.height, a.left, a.top, output);
  return command;
}

struct Watch {
  std::string title, png;
  SeenWindow* seen;
} watch;
winewait::Awaited watched;

BOOL CALLBACK noteChild(HWND child, LPARAM) {
  char text[256] = "";
  GetWindowTextA(child, text, sizeof text);
  if (*text) watch.seen->texts.push_back(text);
  return TRUE;
}

void CALLBACK closeWhenShownTimer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND w = FindWindowA(nullptr, watch.title.c_str());
  if (!w || !IsWindowVisible(w)) {
    watched.missing();
    return;
  }
  KillTimer(nullptr, id);
  RedrawWindow(w, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);  // painted for the screenshot
  GdiFlush();
  RECT r{};
  GetWindowRect(w, &r);
  watch.seen->found = true;
  watch.seen->frame = {r.left, r.top, r.right - r.left, r.bottom - r.top};
  EnumChildWindows(w, noteChild, 0);
  saveScreen(watch.seen->frame, watch.png);
  PostMessageA(w, WM_CLOSE, 0, 0);
}

}  // namespace

void closeWhenShown(const char* title, const std::string& png, SeenWindow* seen) {
  watch = {title, png, seen};
  watched.start("the window \"" + watch.title + "\" shown");
  SetTimer(nullptr, 0, 100, closeWhenShownTimer);
}

namespace {
// A Windows thread: Win32 calls need one (a bare std::thread has no Wine
// thread block).
DWORD WINAPI pressOk(void* title) {
  HWND w = nullptr;
  // Pressed once shown: a box's command before that is lost.
  auto shown = [&] { return (w = FindWindowA(nullptr, static_cast<const char*>(title))) && IsWindowVisible(w); };
  if (!winewait::until(std::string("a shown window \"") + static_cast<const char*>(title) + "\"", shown)) return 1;
  PostMessageA(w, WM_COMMAND, IDOK, 0);  // its only button
  return 0;
}
}  // namespace

void* pressOkWhenShown(const char* title) {
  return CreateThread(nullptr, 0, pressOk, const_cast<char*>(title), 0, nullptr);
}

bool joinThread(void* thread) {
  DWORD status = 1;
  WaitForSingleObject(thread, INFINITE);
  GetExitCodeThread(thread, &status);
  CloseHandle(thread);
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
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

unsigned long windowStyle(void* window) { return GetWindowLongA(hwnd(window), GWL_STYLE); }


unsigned glError() { return glGetError(); }
bool hasCurrentContext() { return wglGetCurrentContext() != nullptr; }

}  // namespace shell_probe
