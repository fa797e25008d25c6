// Read-back for the attribute rows' tests: class styles, the tray icon,
// button images, cursors and painted pixels (winelib; handles as void*).
#pragma once

#include <cstdint>

namespace probe {

unsigned long classStyle(void* w);
enum : unsigned long { CsSaveBits = 0x800 };
// Whether the shell holds a tray icon of this window with the toolkit's id.
bool trayIconPresent(void* w);
void* buttonBitmap(void* w);  // BM_GETIMAGE of a bitmap
struct HotSpot {
  int x, y;
  bool isCursor;
};
HotSpot cursorHotSpot(void* cursor);
int posFromChar(void* edit, int index);  // EM_POSFROMCHAR's x
// Pixels of the window's client area with this colour (0xRRGGBB), as painted now.
int paintedPixels(void* w, std::uint32_t colour);

}  // namespace probe
