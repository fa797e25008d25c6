// Real input for the driver's tests.
#include "win_input.h"

#include <windows.h>

#include <mmsystem.h>
#include <shlobj.h>

#include <cstring>

#include "testing/wine_wait.h"

namespace input {

namespace {

HWND hwnd(void* w) { return static_cast<HWND>(w); }

// The scan code is derived from the virtual key and sent alongside it, so the messages the system
// builds carry the scan bits a keyboard would give. A key-down sends no flags.
void sendKey(int key, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = static_cast<WORD>(key);
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof in);
}

// Only absolute moves set coordinates. They are scaled from pixels to 0..65535 across the primary
// screen: x 400 on an 800-pixel screen gives MulDiv 32768, sent as 32769. Button flags carry 0,0
// and act wherever the cursor already is.
void mouse(DWORD flags, int x = 0, int y = 0) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  if (flags & MOUSEEVENTF_ABSOLUTE) {
    in.mi.dx = MulDiv(x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
    in.mi.dy = MulDiv(y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
  }
  SendInput(1, &in, sizeof in);
}

void moveScreen(int x, int y) { mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, x, y); }

// Any value other than Middle or Right maps to the left button, Left included.
DWORD buttonFlag(Button b, bool down) {
  switch (b) {
    case Middle: return down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
    case Right: return down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
    default: return down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  }
}

}  // namespace

void keyDown(int key) { sendKey(key, false); }
void keyUp(int key) { sendKey(key, true); }

// For example, tap(vk::Home, {vk::Control, vk::Shift}) sends Control down, Shift down, Home down,
// Home up, Shift up, Control up. With an empty list the key is tapped alone.
void tap(int key, std::initializer_list<int> modifiers) {
  for (int m : modifiers) keyDown(m);
  keyDown(key);
  keyUp(key);
  // Walks the list backwards, decrementing before dereferencing because end() points past the last
  // modifier.
  for (auto m = modifiers.end(); m != modifiers.begin();) keyUp(*--m);
}

// Posted straight into the window's queue, so the thread's key state never changes. The lParam
// packs a repeat count of 1 in bits 0-15, the scan code from bit 16, and bit 30 for "already
// down". No key-up is posted, and a count of zero or less posts nothing.
void postRepeats(void* window, int key, int repeats) {
  UINT scan = MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
  for (int i = 0; i < repeats; ++i)
    PostMessageA(hwnd(window), WM_KEYDOWN, key, static_cast<LPARAM>(1 | (scan << 16) | (1u << 30)));
}

// Letter virtual keys equal the upper-case ASCII codes, and digits are their own codes, so "ab1"
// taps 0x41, 0x42 and 0x31. Without Shift, that yields lower-case input.
void type(const std::string& letters) {
  for (char c : letters) tap(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// GetKeyState follows the messages this thread has already taken from its queue, so input just
// sent shows here only after a pump.
bool toggled(int key) { return (GetKeyState(key) & 1) != 0; }
bool held(int key) { return (GetKeyState(key) & 0x8000) != 0; }

void moveTo(void* w, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd(w), &p);
  moveScreen(p.x, p.y);
}
// Compares exact screen pixels, and is false when GetCursorPos fails.
bool pointerAt(void* w, int x, int y) {
  POINT at{}, p{x, y};
  ClientToScreen(hwnd(w), &p);
  return GetCursorPos(&at) && at.x == p.x && at.y == p.y;
}
void press(Button b) { mouse(buttonFlag(b, true)); }
void release(Button b) { mouse(buttonFlag(b, false)); }

void click(void* w, int x, int y, Button b) {
  moveTo(w, x, y);
  press(b);
  release(b);
}

// Nothing waits between the two clicks, so both fall well inside the double-click time at the same
// point.
void doubleClick(void* w, int x, int y, Button b) {
  click(w, x, y, b);
  click(w, x, y, b);
}

void clickScreen(int x, int y) {
  moveScreen(x, y);
  press(Left);
  release(Left);
}

// Aims at the centre of the bottom-right square of the window rectangle. For a window whose right
// and bottom are 500 and 300, with 17-pixel arrows, it clicks (491, 291).
void clickHScrollRightArrow(void* w) {
  RECT r;
  GetWindowRect(hwnd(w), &r);
  int arrow = GetSystemMetrics(SM_CXHSCROLL);
  int height = GetSystemMetrics(SM_CYHSCROLL);
  clickScreen(r.right - arrow / 2 - 1, r.bottom - height / 2 - 1);
}

// xyThumbTop and xyThumbBottom are offsets from the bar's left edge: a bar at left 100 with a
// thumb spanning 20..60 gives x 140. The y is the bar's vertical middle.
void hScrollThumbPoint(void* w, int* x, int* y) {
  SCROLLBARINFO info{};
  info.cbSize = sizeof info;
  GetScrollBarInfo(hwnd(w), OBJID_HSCROLL, &info);
  *x = info.rcScrollBar.left + (info.xyThumbTop + info.xyThumbBottom) / 2;
  *y = (info.rcScrollBar.top + info.rcScrollBar.bottom) / 2;
}

namespace {
// Held on the heap so it outlives dragScreenAsync's frame; the drag thread owns and deletes it.
struct Drag {
  int fromX, fromY, toX, toY, steps, stepMs;
};
DWORD WINAPI dragThread(void* argument) {
  Drag d = *static_cast<Drag*>(argument);
  delete static_cast<Drag*>(argument);
  moveScreen(d.fromX, d.fromY);
  press(Left);
  // A hand's pace: the receiver's loop sees each step on its own.
  for (int i = 1; i <= d.steps; ++i) {
    Sleep(static_cast<DWORD>(d.stepMs));
    // Linear interpolation with integer division, so the last step lands exactly on the target: 0
    // to 100 in 3 steps moves to 33, 66, 100. With steps of zero or less, the loop never divides,
    // and the button is just pressed and released at the start point.
    moveScreen(d.fromX + (d.toX - d.fromX) * i / d.steps, d.fromY + (d.toY - d.fromY) * i / d.steps);
  }
  // The pause before the release lets the receiver handle the final move separately from the
  // button-up.
  Sleep(static_cast<DWORD>(d.stepMs));
  release(Left);
  return 0;
}
}  // namespace

// Closing the handle leaves the thread running; nothing waits for it, so the drag shows up only
// through the messages it produces.
void dragScreenAsync(int fromX, int fromY, int toX, int toY, int steps, int stepMs) {
  HANDLE thread = CreateThread(nullptr, 0, dragThread, new Drag{fromX, fromY, toX, toY, steps, stepMs}, 0, nullptr);
  if (thread) CloseHandle(thread);
}

void* focus() { return GetFocus(); }
unsigned doubleClickTime() { return GetDoubleClickTime(); }

// EM_GETSEL writes both ends through the two pointers; each of these two functions sends it and
// keeps one end.
int selectionStart(void* edit) {
  DWORD start = 0, end = 0;
  SendMessageA(hwnd(edit), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(start);
}
int selectionEnd(void* edit) {
  DWORD start = 0, end = 0;
  SendMessageA(hwnd(edit), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(end);
}
int caretX() {
  POINT p{};
  GetCaretPos(&p);
  return p.x;
}
void setSelection(void* edit, int start, int end) { SendMessageA(hwnd(edit), EM_SETSEL, start, end); }

// The block is a DROPFILES header followed by NUL-terminated ANSI names and one more NUL ending
// the list, which is why chars starts at 1. For example, {"a.txt","b"} needs 9 bytes:
// "a.txt\0b\0\0". GHND zero-fills, so the final NUL is already in place, and fNC FALSE makes pt a
// client point. The posted handle is not freed here.
void dropFiles(void* w, const std::vector<std::string>& names, int x, int y) {
  size_t chars = 1;
  for (const std::string& n : names) chars += n.size() + 1;
  HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->pt = {x, y};
  drop->fNC = FALSE;
  drop->fWide = FALSE;
  char* at = reinterpret_cast<char*>(drop) + sizeof(DROPFILES);
  for (const std::string& n : names) {
    memcpy(at, n.c_str(), n.size() + 1);
    at += n.size() + 1;
  }
  GlobalUnlock(memory);
  PostMessageA(hwnd(w), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

// wParam 1 and the mouse message in lParam, for example input::LeftDoubleClick.
void postTray(void* w, unsigned mouseMessage) { PostMessageA(hwnd(w), WM_USER + 102, 1, mouseMessage); }
// 8-bit mono at 8000 Hz means one byte per sample, so the block align is 1 and the rate is 8000
// bytes a second; 80 bytes last 10 ms.
bool playWaveOut(void* w) {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = 8000;
  format.wBitsPerSample = 8;
  format.nBlockAlign = 1;
  format.nAvgBytesPerSec = 8000;
  HWAVEOUT device;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(w), 0, CALLBACK_WINDOW) !=
      MMSYSERR_NOERROR) {
    for (UINT message : {MM_WOM_OPEN, MM_WOM_DONE, MM_WOM_CLOSE}) PostMessageA(hwnd(w), message, 0, 0);
    return false;
  }
  static char silence[80];
  // 128 is the midpoint of unsigned 8-bit PCM, that is, silence.
  memset(silence, 128, sizeof silence);
  WAVEHDR header{};
  header.lpData = silence;
  header.dwBufferLength = sizeof silence;
  waveOutPrepareHeader(device, &header, sizeof header);
  waveOutWrite(device, &header, sizeof header);
  // Until WHDR_DONE is set, unpreparing the header or closing the device is refused as still
  // playing.
  winewait::until("the silence played", [&] { return (header.dwFlags & WHDR_DONE) != 0; });
  waveOutUnprepareHeader(device, &header, sizeof header);
  waveOutClose(device);
  return true;
}

void minimize(void* w) { ShowWindow(hwnd(w), SW_MINIMIZE); }
void restore(void* w) { ShowWindow(hwnd(w), SW_RESTORE); }
void* findWindow(const char* className, const char* title) { return FindWindowA(className, title); }
void cut(void* edit) { SendMessageA(hwnd(edit), WM_CUT, 0, 0); }

// If the clipboard cannot be opened, nothing is set. On success, SetClipboardData takes over the
// memory, so it is not freed here.
void setClipboard(const std::string& text) {
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
  GlobalUnlock(memory);
  SetClipboardData(CF_TEXT, memory);
  CloseClipboard();
}

}  // namespace input
