// Waiting on the state a Wine test needs (a window shown, the focus where the
// next key goes, a dialog filled) instead of for a time, and saying what the
// screen showed when that state never came. Plain C++ interface: the tests
// include it from g++ code; the implementation is winelib code.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace winewait {

// A loaded two-core machine reaches a state seconds late; a healthy run never
// comes near this bound, a broken one reports well inside the test's timeout.
constexpr int kBoundMs = 60000;

// Handles this thread's messages until ready() holds. After the bound it
// reports (below) and gives false.
bool until(const std::string& what, const std::function<bool()>& ready, int boundMs = kBoundMs);

// What until() runs on the queue: a toolkit whose own loop translates the
// messages (dialog keys, accelerators) puts that loop here, so a wait sees
// what the application would. Empty: plain translate and dispatch.
void handleMessagesWith(std::function<void()> handle);

// until() for this thread's windows to be up to date: no message queued,
// nothing left to paint, the painted pixels passed on to X.
bool settle(const std::string& what, int boundMs = kBoundMs);

// Writes to standard error what went wrong (what was awaited in vain, or a
// failure) and what was there: Wine's
// top-level windows (class, title, shown, place), the foreground, active and
// focus windows, the X side and a screenshot saved in the current folder
// (the test's work folder).
void report(const std::string& what);

// Puts the display and the input in the state every test starts from, and
// every test program leaves, whatever ran before in this program or in an
// earlier one: no window of another program shown or in front (one a test
// ended may take a moment to go; the desktop may be in front), no key or
// mouse button held, and the pointer parked in the screen's bottom-right
// corner, away from the windows tests make (a window that appears under the
// pointer is entered, and a test expecting its own first crossing would see
// an extra one). A state that does not come is reported.
void putAtRest();

// For a thread timer that polls for a window to answer (a dialog, a message
// box): it calls missing() at each tick the window is not there or not ready
// yet, which reports once when the bound has passed since start().
class Awaited {
 public:
  void start(std::string what, int boundMs = kBoundMs);
  void missing();

 private:
  std::string what_;
  int boundMs_ = kBoundMs;
  std::chrono::steady_clock::time_point deadline_;
  bool reported_ = false;
};

}  // namespace winewait
