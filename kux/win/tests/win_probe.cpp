// Win32 read-back for the driver's tests.
#include "win_probe.h"

#include <windows.h>

namespace probe {

Rect desktopRect() {
  RECT r;
  GetWindowRect(GetDesktopWindow(), &r);
  return {r.left, r.top, r.right, r.bottom};
}

}  // namespace probe
