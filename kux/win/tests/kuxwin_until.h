// Waiting for a state in the driver's tests: the driver's loop runs on the
// queued messages until the state holds or a deadline passes, so a test
// waits as long as the display needs and no longer.
#pragma once

#include <chrono>
#include <thread>

#include "kux/kux.h"

// Runs KuxFlush until done() holds; false when it still does not after
// timeoutMs.
template <typename Done>
bool until(Done done, int timeoutMs = 3000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    KuxFlush();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
