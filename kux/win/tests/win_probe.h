// Read-back of native windows for the driver's tests. The tests are plain
// C++; this is the only place they reach Win32 (compiled as winelib code).
#pragma once

namespace probe {

struct Rect {
  int left, top, right, bottom;
};

Rect desktopRect();

}  // namespace probe
