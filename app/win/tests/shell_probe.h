// Win32 and X read-back for the application's window tests (winelib; the
// tests themselves are plain C++). Window and menu handles travel as void*.
#pragma once

#include <string>
#include <vector>

namespace shell_probe {

// One entry of a menu as Windows holds it: its text ("" for a separator),
// its command id and the entries of its submenu.
struct MenuEntry {
  std::string label;
  unsigned id = 0;
  std::vector<MenuEntry> children;
};
// The window's menu bar, read with GetMenu and GetMenuStringA.
std::vector<MenuEntry> menuBar(void* window);
// The menu command as a click on the item sends it (handled before return).
void command(void* window, unsigned id);

struct Rect {
  int left, top, width, height;
};
// The client area in screen pixels.
Rect screenRect(void* window);
// The screen area as an RGB picture, top row first, from the X server
// (ImageMagick's import), not from the program; empty on failure.
std::vector<unsigned char> grabScreen(Rect area);
// Writes the screen area as a PNG file; true on success.
bool saveScreen(Rect area, const std::string& path);

std::string windowText(void* window);

// What closeWhenShown saw of the window it closed.
struct SeenWindow {
  bool found = false;                 // a window was shown
  std::string title;
  Rect frame{};                       // window rectangle, screen pixels
  std::vector<std::string> texts{};   // texts of its child windows, in order
};
// From a thread of its own, under the shared bound of the Wine waits: once a
// top-level window of any process is shown that was not shown at the call,
// notes it in *seen, saves its screen picture as a PNG file and closes it, so
// that a call it holds returns: with its last push button where it has any
// (a box's "OK", "Cancel" or "No"), else as its close box does. A window of
// another title than the one awaited is reported with what the screen showed.
// Give the handle to joinWatcher before reading *seen.
void* closeWhenShown(const char* title, const std::string& png, SeenWindow* seen);
// Ends the watch (at once when nothing was shown yet) and waits for its
// thread; true when the window it closed had the title awaited.
bool joinWatcher(void* watcher);

// The process's Windows environment (what GetEnvironmentVariable reads).
void setEnvironment(const char* name, const char* value);

// The current context's back buffer, width x height RGB, bottom row first.
std::vector<unsigned char> readBackBuffer(int width, int height);
unsigned long windowStyle(void* window);
unsigned glError();  // glGetError of the current context
bool hasCurrentContext();

}  // namespace shell_probe
