/*
 * Reads a window's title as UTF-8 and runs queued closures one per thread-timer tick; runSteps
 * appends to a shared queue and starts the timer only when none is running.
 */
#include "controls_probe.h"

#include <windows.h>

#include <deque>

namespace ctlprobe {

std::string wideTitle(void* window) {
  WCHAR wide[256];
  int n = GetWindowTextW(static_cast<HWND>(window), wide, 256);
  char utf8[1024];
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, n, utf8, sizeof utf8, nullptr, nullptr);
  return std::string(utf8, static_cast<size_t>(bytes > 0 ? bytes : 0));
}

namespace {
std::deque<std::function<void()>> pending;
UINT_PTR timer = 0;

VOID CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
  if (pending.empty()) {
    KillTimer(nullptr, timer);
    timer = 0;
    return;
  }
  // The step is moved out and popped before it runs, so a step that calls runSteps appends behind
  // the remaining ones.
  std::function<void()> step = std::move(pending.front());
  pending.pop_front();
  step();
}
}  // namespace

void runSteps(std::vector<std::function<void()>> steps, int periodMs) {
  for (auto& s : steps) pending.push_back(std::move(s));
  if (!timer) timer = SetTimer(nullptr, 0, static_cast<UINT>(periodMs), tick);
}

}  // namespace ctlprobe
