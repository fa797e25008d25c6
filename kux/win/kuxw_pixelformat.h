// The pixel format a glcanvas asks for, worked out from its attributes.
#pragma once

#include <functional>

// Flag and pixel-type values of the Win32 pixel format descriptor (checked
// against <windows.h> where the descriptor is filled).
enum : unsigned long {
  KUXW_PFD_DOUBLEBUFFER = 0x1,
  KUXW_PFD_STEREO = 0x2,
  KUXW_PFD_DRAW_TO_WINDOW = 0x4,
  KUXW_PFD_SUPPORT_OPENGL = 0x20,
};
enum : unsigned char { KUXW_PFD_TYPE_RGBA = 0, KUXW_PFD_TYPE_COLORINDEX = 1 };

// The descriptor's fields that the attributes decide; every other field is 0.
struct KuxwPixelFormat {
  unsigned long flags;
  unsigned char pixelType;
  unsigned char colorBits;
  unsigned char redBits, redShift;
  unsigned char greenBits, greenShift;
  unsigned char blueBits, blueShift;
  unsigned char alphaBits, alphaShift;
  unsigned char accumBits;
  unsigned char accumRedBits, accumGreenBits, accumBlueBits, accumAlphaBits;
  unsigned char depthBits;
  unsigned char stencilBits;
};

// Reads one attribute of the canvas; NULL when unset.
using KuxwAttributeReader = std::function<const char*(const char* name)>;

// BUFFER, STEREO, COLOR, BUFFER_SIZE, the colour, depth, stencil and
// accumulation sizes; a size counts only when it reads above 0.
KuxwPixelFormat kuxwPixelFormat(const KuxwAttributeReader& attribute);

// Entries of a colour-index palette with that many colour bits (2^bits, at
// most 256: a logical palette holds no more).
int kuxwPaletteSize(int colorBits);
