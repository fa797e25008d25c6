// Read-back for the drivers' conversions that nothing in the program calls
// yet: the device context's state restore, packed DIBs in global memory and
// DIB palettes (winelib; device contexts travel as void*).
#pragma once

#include <cstdint>
#include <vector>

namespace vekprobe {

// Puts foreign state into the device context: no clip region, other text
// and background colours, opaque background, R2_BLACK, top-right text
// alignment, stock pen, brush and font.
void scramble(void* dc);
void restoreActiveCanvas();  // the driver's state restore on the active canvas
std::uint32_t textColour(void* dc);  // 0xRRGGBB
std::uint32_t backColour(void* dc);
void* currentBrush(void* dc);

struct Global {
  std::vector<unsigned char> bytes;  // the whole block
  bool moveable;                      // the handle is not the block's address
  bool zeroed;                        // the bytes past the copied DIB are 0
};
// The packed DIB the driver makes in global memory from a header followed by
// its colour table or masks (headerAndTable) and the rows (bits).
Global dibToGlobal(const std::vector<unsigned char>& headerAndTable, const std::vector<unsigned char>& bits);
// The palette the driver makes of a 256-entry colour table (blue, green, red,
// 0): its entries as flags << 24 | red << 16 | green << 8 | blue.
std::vector<std::uint32_t> dibPalette(const std::vector<unsigned char>& table);

}  // namespace vekprobe
