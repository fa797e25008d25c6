// Win32 for the extra controls' Wine tests, which are plain C++: window
// titles as UTF-8 and steps run from a timer inside a modal loop. Windows
// travel as void*.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ctlprobe {

// GetWindowTextW, as UTF-8.
std::string wideTitle(void* window);
// Runs one step per period from a thread timer, so the loop that handles the
// timer (a modal popup's) also handles what each step queued before the next.
void runSteps(std::vector<std::function<void()>> steps, int periodMs);

}  // namespace ctlprobe
