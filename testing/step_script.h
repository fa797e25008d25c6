// Steps a test takes inside a modal loop (a dialog's, a message box's), each
// once the state it needs holds, under one bound: a step that never becomes
// ready is reported with what the screen showed (testing/wine_wait.h).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testing/wine_wait.h"

namespace stepscript {

using Clock = std::chrono::steady_clock;

struct Step {
  std::function<bool()> ready;
  std::function<void()> act;
};

struct Script {
  std::vector<Step> steps;
  size_t next = 0;
  Clock::time_point deadline;
  bool timedOut = false;

  void start(std::vector<Step> script, int seconds = winewait::kBoundMs / 1000) {
    *this = Script{std::move(script), 0, Clock::now() + std::chrono::seconds(seconds), false};
  }
  bool finished() const { return !timedOut && next == steps.size(); }

  // Takes the next step when it is ready. False at every call once the bound
  // has passed before the steps and the loops they run ended (reported once):
  // the caller then ends the innermost modal loop, and so each in turn,
  // rather than hanging the test.
  bool tick() {
    if (Clock::now() > deadline) {
      if (!timedOut)
        winewait::report(next < steps.size() ? "waited in vain for step " + std::to_string(next + 1) + " of " +
                                                   std::to_string(steps.size()) + " to become ready"
                                             : std::string("waited in vain for the loops to end after the last step"));
      timedOut = true;
      return false;
    }
    if (next < steps.size() && steps[next].ready()) {
      Step& step = steps[next++];  // counted first, so that a step may run a nested loop
      step.act();
    }
    return true;
  }
};

// Takes the script's steps every periodMs from a thread timer while run()
// runs, inside whatever modal loops it starts (winelib, testing/step_script.cpp).
// Past the bound each tick calls pastBound, which is to end the innermost loop.
void runFromTimer(Script& script, int periodMs, const std::function<void()>& run,
                  const std::function<void()>& pastBound);

}  // namespace stepscript
