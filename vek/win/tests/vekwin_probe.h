// Read-back of GDI state for the drivers' Wine tests. The tests are plain
// C++; this is the only place they reach Win32 (compiled as winelib code).
// Device contexts and GDI handles travel as void*.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vek/vek.h"

namespace vekprobe {

struct Pen {
  unsigned style;
  int width;
  std::uint32_t colour;  // COLORREF
};
struct Font {
  int height, weight, italic, underline, strikeout, escapement;
  std::string face;
};

void* dc();  // the active GDI canvas's device context
std::uint32_t pixel(void* dc, int x, int y);  // 0xRRGGBB
void* currentPen(void* dc);
void* currentFont(void* dc);
Pen pen(void* dc);
unsigned brushStyle(void* dc);
Font font(void* dc);
int rop2(void* dc);
int bkMode(void* dc);
unsigned textAlign(void* dc);
// The selected clip region's boxes as xmin, ymin, xmax, ymax (exclusive); empty without one.
std::vector<int> clipBox(void* dc);
int clipRectCount(void* dc);
// Entries of the selected palette as 0xRRGGBB.
std::vector<std::uint32_t> palette(void* dc);
std::uint32_t blitRop();
// Replaces a server image's bitmap by an 8-bit one, so its canvases keep palettes.
void makeEightBit(VekServerImage* image);
void resizeWindow(void* window, int w, int h);
// Presses OK (with the face and style index chosen, when given) or Cancel in
// the next font dialog, from a timer.
void answerFontDialog(bool ok, const char* face, int styleIndex);
// Screen position of a window's client origin.
void clientOrigin(void* window, int* x, int* y);
void pump();

int clipPolyCount();
bool patternKept();  // whether the driver keeps the pattern bitmap to tile itself
void clientSize(void* window, int* w, int* h);
// Sets the current user's "Fonts" shell folder to the bytes given (no NUL
// added); a null value deletes it.
void setFontsValue(const char* bytes, int length);

// The drivers' conversions that nothing in the program calls yet: the device
// context's state restore, packed DIBs in global memory and DIB palettes.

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
