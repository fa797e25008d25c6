// Device-independent bitmaps as byte blocks: the 40-byte information header,
// the colour table and the pixel rows, bottom row first. Plain C++ (no
// Win32): the GDI driver builds and reads its bitmaps with these, and the
// readers take whatever header they are given, so they check it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vek/vek.h"

struct VekDib {
  unsigned char* memory = nullptr;  // freed by vekDibFree unless borrowed
  unsigned char* packed = nullptr;
  unsigned char* info = nullptr;
  unsigned char* colors = nullptr;
  unsigned char* bits = nullptr;
  int width = 0, height = 0;
  int type = 0;  // one of the kinds below
};

constexpr int kVekDibRgb24 = 0;  // blue, green, red
constexpr int kVekDibMap8 = 1;   // indices into 256 colours
constexpr int kVekDibRgb32 = 2;  // blue, green, red, 0: the layout of 32-bit devices, copied as it is

constexpr int kVekDibHeaderBytes = 40;
constexpr std::uint32_t kVekDibBitfields = 3;

int vekDibRowBytes(int width, int bitsPerPixel);
// Bytes of header, table and rows for the dib's width, height and type; 0
// when the sizes are not positive or the block would pass 1 GiB.
std::size_t vekDibBytes(const VekDib* dib);
int vekDibCreate(VekDib* dib);
// In the caller's buffer, grown when too small; not zero-filled.
int vekDibCreateCached(VekDib* dib, unsigned char** buffer, int* size);
void vekDibFree(VekDib* dib);
// Describes an existing packed DIB; rows at bits, or after the table when null.
void vekDibAttach(VekDib* dib, unsigned char* packed, unsigned char* bits);
std::uint32_t vekDibColor(VekColor colour);  // blue, green, red, 0 in memory order
// Into a 24- or 32-bit DIB.
void vekDibFromRgbRect(VekDib* dib, const unsigned char* r, const unsigned char* g,
                       const unsigned char* b, int x, int y, int iw);
void vekDibFromRgb(VekDib* dib, const unsigned char* r, const unsigned char* g,
                   const unsigned char* b);
void vekDibFromMapRect(VekDib* dib, const unsigned char* index, const VekColor* colours, int x,
                       int y, int iw);
void vekDibFromMap(VekDib* dib, const unsigned char* index, const VekColor* colours);
// Planes of the header's size from 16, 24 or 32 bits a pixel.
void vekDibToRgb(const VekDib* dib, unsigned char* r, unsigned char* g, unsigned char* b);
// Index plane and a 256-entry colour table from 1, 4 or 8 bits a pixel.
void vekDibToMap(const VekDib* dib, unsigned char* index, VekColor* colours);
void vekDibBlendRgbaRect(VekDib* dib, const unsigned char* r, const unsigned char* g,
                         const unsigned char* b, const unsigned char* a, int iw, int ih, int x,
                         int y, int sw, int sh);
void vekDibBlendRgba(VekDib* dib, const unsigned char* r, const unsigned char* g,
                     const unsigned char* b, const unsigned char* a, int iw, int ih);
// Header fields of the information header at `info`.
int vekDibBitsPerPixel(const unsigned char* info);
// Colour-table entries a reader may use: colours used, 2^bpp when 0, and
// never more than 2^bpp nor 256; 0 above 8 bits a pixel.
int vekDibColorCount(const unsigned char* info);
