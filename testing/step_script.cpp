// The thread timer that takes a step script's steps (testing/step_script.h).
#include <windows.h>

#include "testing/step_script.h"

namespace stepscript {

namespace {

Script* running;
const std::function<void()>* endLoop;

void CALLBACK takeStep(HWND, UINT, UINT_PTR, DWORD) {
  if (running && !running->tick()) (*endLoop)();
}

}  // namespace

void runFromTimer(Script& script, int periodMs, const std::function<void()>& run,
                  const std::function<void()>& pastBound) {
  running = &script;
  endLoop = &pastBound;
  UINT_PTR timer = SetTimer(nullptr, 0, static_cast<UINT>(periodMs), takeStep);
  run();
  KillTimer(nullptr, timer);
  running = nullptr;
  endLoop = nullptr;
}

}  // namespace stepscript
