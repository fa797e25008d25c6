// The GDI driver's routines that need no Win32: colour values, monochrome
// mask bitmaps, polygon compaction, the sector polygon, font texts and the
// fonts-folder registry value. Plain C++, tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vek/vek.h"

// A Windows logical font holds a face of at most this many characters.
constexpr int kVekGdiFaceMax = 31;

// red | green << 8 | blue << 16, palette-relative (0x02000000) at 8 bits or fewer.
std::uint32_t vekGdiColorRef(VekColor colour, int bpp);

// Rows of ((w + 15) / 16) * 2 bytes, top row first, all bits 1 but where the
// mask (row 0 at the bottom) is non-zero; complemented with invert.
std::vector<unsigned char> vekGdiMaskBitmap(int w, int h, const unsigned char* mask, int invert);

// Copies `count` points (pairs), followed in `points` by a closing point that
// is only compared against, leaving out points on vertical or horizontal
// runs; the first point is always kept. Returns the pairs kept.
std::vector<int> vekGdiCompactPolygon(const int* points, int count);

// The polygon (pairs) bounding a sector of the box (x1, y1)-(x2, y2) from
// angle a1 to a2 in degrees, counter-clockwise, y downward.
std::vector<int> vekGdiSectorPolygon(int x1, int y1, int x2, int y2, double a1, double a2);

struct VekGdiFontSpec {
  char face[kVekGdiFaceMax + 1] = {};
  int size = 12;
  int weight = 400;
  int italic = 0, underline = 0, strikeout = 0;
};
// The colon form "face:WORD,WORD:size"; the face is cut at 31 characters.
void vekGdiParseFontSpec(const char* text, char face[kVekGdiFaceMax + 1], int* size, int* weight,
                         int* italic, int* underline, int* strikeout);
// Either native-font text form but "-d": colon when it holds ':', else the
// comma form "face, size style -u -k". Unread parts keep the defaults.
VekGdiFontSpec vekGdiReadFontText(const char* text);
// The text written back after the font dialog.
std::string vekGdiFontText(const char* face, int size, int weight, int italic, int underline,
                           int strikeout);
int vekGdiStyleOf(int weight, int italic);
// The typeface a face name stands for, or `current` when none matches.
int vekGdiTypefaceOf(const char* face, int current);
// TA_ flags of the device context for each VEK_ALIGN_ value.
int vekGdiAlignFlags(int alignment);

// The fonts folder from the registry value's bytes, which need not end in a
// NUL: backslashes become slashes; an empty value means no folder.
std::string vekGdiFontsFolderValue(const char* bytes, std::size_t length);
