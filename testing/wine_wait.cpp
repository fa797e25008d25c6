// Win32 side of the Wine tests' waits and failure reports.
#include "testing/wine_wait.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace winewait {

namespace {

// Set by handleMessagesWith. While it is non-empty, pump() hands the queue to it rather than
// translating and dispatching itself, so every wait sees dialog keys and accelerators as the
// toolkit's own loop handles them.
std::function<void()> toolkitLoop;

// Empties this thread's queue once without blocking. until() calls it before each check of
// ready(), so a state that queued messages bring about is seen in the same round.
void pump() {
  if (toolkitLoop) {
    toolkitLoop();
    return;
  }
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// Describes a window on one line: its handle, class, title, shown or hidden, then its size and
// place as WxH+X+Y. The %+ld keeps the sign, so a 300 by 200 window at -10,20 reads 300x200-10+20.
// A null window gives "none", and a longer class name or title is cut to the buffer.
std::string describe(HWND w) {
  if (!w) return "none";
  char name[64] = "", title[256] = "";
  GetClassNameA(w, name, sizeof name);
  GetWindowTextA(w, title, sizeof title);
  RECT r{};
  GetWindowRect(w, &r);
  char line[512];
  std::snprintf(line, sizeof line, "%p %s \"%s\" %s %ldx%ld%+ld%+ld", static_cast<void*>(w), name, title,
                IsWindowVisible(w) ? "shown" : "hidden", long(r.right - r.left), long(r.bottom - r.top),
                long(r.left), long(r.top));
  return line;
}

// EnumWindows callback that prints each top-level window indented under report()'s heading;
// returning TRUE keeps the enumeration going.
BOOL CALLBACK listWindow(HWND w, LPARAM) {
  std::fprintf(stderr, "  %s\n", describe(w).c_str());
  return TRUE;
}

// Single quotes for the shell.
std::string quoted(const std::string& text) {
  // Each single quote inside closes the quoting, adds an escaped quote and reopens it, so sh gets
  // one word whatever the text holds: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool ofAnotherProgram(HWND w) {
  DWORD process = 0;
  GetWindowThreadProcessId(w, &process);
  return process != GetCurrentProcessId();
}

// Stops EnumWindows (FALSE) at the first shown window of another process, setting the bool whose
// address came in through the LPARAM.
BOOL CALLBACK findAnotherProgramsShownWindow(HWND w, LPARAM found) {
  if (!IsWindowVisible(w) || !ofAnotherProgram(w)) return TRUE;
  *reinterpret_cast<bool*>(found) = true;
  return FALSE;
}

bool anotherProgramsWindowShown() {
  bool found = false;
  EnumWindows(findAnotherProgramsShownWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

// The high bit of GetAsyncKeyState is set while the key or button is down now.
bool held(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

// Sends a mouse event with the given flags and no movement, so the pointer stays where it is.
void sendMouse(DWORD flags) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  SendInput(1, &in, sizeof in);
}

void sendKeyUp(int key) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = static_cast<WORD>(key);
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_VSC));
  in.ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(1, &in, sizeof in);
}

// Released through SendInput, as the tests press them.
void releaseHeldKeysAndButtons() {
  // Mouse buttons are released with their own up events, looked up here by virtual key. The
  // keyboard loop below starts at VK_BACK, so the codes below it are never sent as key-ups.
  const struct {
    int key;
    DWORD up;
  } buttons[] = {{VK_LBUTTON, MOUSEEVENTF_LEFTUP}, {VK_RBUTTON, MOUSEEVENTF_RIGHTUP},
                 {VK_MBUTTON, MOUSEEVENTF_MIDDLEUP}};
  for (const auto& b : buttons)
    if (held(b.key)) sendMouse(b.up);
  for (int key = VK_BACK; key <= 0xFE; ++key)
    if (held(key)) sendKeyUp(key);
}

// What the rest between tests waits for comes at once on a healthy machine;
// a test that left it otherwise is reported, and the next goes on.
constexpr int kRestBoundMs = 20000;

// Gives the bound in whole seconds: 20000 ms reads "(20 s)", and 1500 ms reads "(1 s)".
std::string inVain(const std::string& what, int boundMs) {
  return "waited in vain for: " + what + " (" + std::to_string(boundMs / 1000) + " s)";
}

}  // namespace

void handleMessagesWith(std::function<void()> handle) { toolkitLoop = std::move(handle); }

// Checks ready() at least once after a pump, even with a bound of zero. The deadline is only
// tested after a failed check, so a state that comes at the last moment still counts.
bool until(const std::string& what, const std::function<bool()>& ready, int boundMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  for (;;) {
    pump();
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= end) break;
    // Wakes for the next message, else polls again soon: some states (a
    // window another process shows) send this thread nothing.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  report(inVain(what, boundMs));
  return false;
}

bool settle(const std::string& what, int boundMs) {
  // GdiFlush first pushes out batched drawing. The high word of GetQueueStatus lists the kinds of
  // message now queued, and pending paints count among them, so any queued input, message or paint
  // other than timers means not yet settled.
  return until(what, [] {
    GdiFlush();
    // Timers tick on whatever the state; they do not keep it from settling.
    if (HIWORD(GetQueueStatus(QS_ALLINPUT & ~QS_TIMER))) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);  // Wine flushes window surfaces to X here
    return true;
  }, boundMs);
}

// Prints first the foreground thread's view and then this thread's focus, and flushes stderr
// before the script runs so its output follows in order. A nonzero status from the script adds one
// line and nothing more.
void report(const std::string& what) {
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  GetGUIThreadInfo(0, &gui);  // the foreground thread's
  std::fprintf(stderr, "Wine: foreground %s\n  active %s\n  focus %s\n  this thread's focus %s\n",
               describe(GetForegroundWindow()).c_str(), describe(gui.hwndActive).c_str(),
               describe(gui.hwndFocus).c_str(), describe(GetFocus()).c_str());
  std::fprintf(stderr, "Wine's top-level windows:\n");
  EnumWindows(listWindow, 0);
  std::fflush(stderr);
  GdiFlush();
  const char* testing = std::getenv("TELVANO_TESTING_DIR");
  if (!testing) {
    std::fprintf(stderr, "%s (no TELVANO_TESTING_DIR: no X side, no screenshot)\n", what.c_str());
    return;
  }
  std::string command = "sh " + quoted(std::string(testing) + "/wine_report.sh") + " " + quoted(what);
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "wine_report.sh failed\n");
}

// The order matters. Other programs' windows must go first, then held input is released, then the
// pointer is parked. The last wait checks that the pointer reached the corner, which is (1023,
// 767) on a 1024 by 768 screen. A desktop window in front does not count as another program's.
void putAtRest() {
  until("no other program's window shown or in front", [] {
    HWND front = GetForegroundWindow();
    bool otherInFront = front && front != GetDesktopWindow() && ofAnotherProgram(front);
    return !otherInFront && !anotherProgramsWindowShown();
  }, kRestBoundMs);
  releaseHeldKeysAndButtons();
  const POINT corner{GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1};
  SetCursorPos(corner.x, corner.y);
  until("no key or button held, the pointer in the corner", [corner] {
    POINT at{};
    if (!GetCursorPos(&at) || at.x != corner.x || at.y != corner.y) return false;
    // Starts at VK_LBUTTON, so it also checks the mouse buttons and the codes below VK_BACK that
    // the release loop left alone.
    for (int key = VK_LBUTTON; key <= 0xFE; ++key)
      if (held(key)) return false;
    return true;
  }, kRestBoundMs);
}

// Clears reported_, so one Awaited can be started again for a later wait and report once more.
void Awaited::start(std::string what, int boundMs) {
  what_ = std::move(what);
  boundMs_ = boundMs;
  deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  reported_ = false;
}

// Stays silent before the deadline. After it, the first call reports and every later call returns
// at once until start() runs again.
void Awaited::missing() {
  if (reported_ || std::chrono::steady_clock::now() < deadline_) return;
  reported_ = true;
  report(inVain(what_, boundMs_));
}

}  // namespace winewait
