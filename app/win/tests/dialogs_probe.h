// Win32 side of the dialog tests (winelib): real input, screen read-back,
// the current OpenGL error and a ticker that drives modal dialogs. Window
// handles travel as void*.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dlgprobe {

struct Point {
  int x, y;
};
Point toScreen(void* w, int x, int y);  // client to screen coordinates
Point clientSize(void* w);
// The whole screen as a PNG file, for looking at.
void screenshot(const std::string& path);
// What a window's client area shows on the X screen, as RGB bytes, top row
// first (empty when it could not be read), from a dump of its top-level X
// window; written as a PNG file too when a path is given.
std::vector<uint8_t> grabClient(void* w, const std::string& path = "");

// Real input through SendInput (queued like a user's).
void moveTo(void* w, int x, int y);  // client coordinates
void leftDown();
void leftUp();
void click(void* w, int x, int y);
void clickCentre(void* w);

// Top-level window of this thread with the title, visible; null if none.
void* findDialog(const char* title);
// Child windows of the class (case-insensitive), in creation order. The
// toolkit's buttons are of class "KUXBUTTON", its text fields "KUXEDIT".
std::vector<void*> children(void* top, const char* className);
// The child button whose text is `text`; null if none.
void* button(void* top, const char* text);
std::string text(void* w);
void setText(void* w, const std::string& text);
void setFocus(void* w);
void close(void* w);  // posts WM_CLOSE, as the close box does
bool isVisible(void* w);
// Shown, enabled, in front and painted, children included: ready for input.
bool isReady(void* w);

// glGetError of the current context.
unsigned glError();
// RGB of a pixel of the current context's back buffer (origin bottom left).
std::vector<uint8_t> backPixel(int x, int y);

}  // namespace dlgprobe
