// Real input for the driver's tests: keys and mouse buttons through
// SendInput (queued like a user's, so key state, translation and the hooks
// take part), and the few events no device gives here (drops, tray clicks),
// posted. Window handles travel as void*.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace input {

// Virtual keys the tests press.
namespace vk {
enum : int {
  Back = 0x08, Tab = 0x09, Return = 0x0D, Shift = 0x10, Control = 0x11, Capital = 0x14,
  Escape = 0x1B, Space = 0x20, End = 0x23, Home = 0x24, Left = 0x25, Up = 0x26, Right = 0x27,
  Down = 0x28, Delete = 0x2E, Semicolon = 0xBA,
};
}

void keyDown(int key);
void keyUp(int key);
// Presses the modifiers, taps the key, releases the modifiers in reverse.
void tap(int key, std::initializer_list<int> modifiers = {});
// The auto-repeats of a held key: SendInput gives none, so they are posted
// as the keyboard driver makes them (previous-state bit set).
void postRepeats(void* window, int key, int repeats);
void type(const std::string& letters);  // lower-case letters and digits
bool toggled(int key);                  // GetKeyState's low bit
bool held(int key);                     // down in this thread's key state

enum Button { Left = 1, Middle = 2, Right = 3 };
void moveTo(void* w, int x, int y);  // client coordinates
bool pointerAt(void* w, int x, int y);  // the cursor at that client point
void press(Button b);
void release(Button b);
void click(void* w, int x, int y, Button b = Left);
void doubleClick(void* w, int x, int y, Button b = Left);
void clickScreen(int x, int y);
// Screen point of the right arrow of a window's horizontal scroll bar.
void clickHScrollRightArrow(void* w);
// Screen point inside the thumb of the horizontal scroll bar.
void hScrollThumbPoint(void* w, int* x, int* y);
// Drags from a thread of its own, a step every stepMs, so the receiver's
// loop runs between the steps; returns at once.
void dragScreenAsync(int fromX, int fromY, int toX, int toY, int steps, int stepMs);

void* focus();
unsigned doubleClickTime();
int selectionStart(void* edit);
int selectionEnd(void* edit);
int caretX();
void setSelection(void* edit, int start, int end);
// Posts a WM_DROPFILES with a real drop handle holding the names.
void dropFiles(void* w, const std::vector<std::string>& names, int x, int y);
void postTray(void* w, unsigned mouseMessage);
// Plays 10 ms of silence on the default wave-out device with the window as
// its callback (open, done, close notifications); where no device opens, the
// three notifications are posted as the device would send them. True when a
// device played.
bool playWaveOut(void* w);
enum TrayMessage : unsigned { LeftDoubleClick = 0x203 };
void minimize(void* w);
void restore(void* w);
void* findWindow(const char* className, const char* title);
// Sends a command key to the window's edit: cut (WM_CUT) or paste.
void cut(void* edit);
void setClipboard(const std::string& text);

}  // namespace input
