// RLE8 coding of BMP pixel lines and the pixel conversions of the deep
// (16, 24 and 32-bit) BMP layouts. Pure functions over byte buffers, shared
// by the BMP driver and its tests.
#ifndef ZM_FORMATS_BMP_RLE_H
#define ZM_FORMATS_BMP_RLE_H

#include <cstdint>

// Longest run or literal an RLE8 code can hold.
constexpr int kZmBmpRleMaxCount = 255;

// Worst case of zmBmpRle8EncodeLine: two bytes a pixel (runs of one) plus
// the end-of-line code.
constexpr int64_t zmBmpRle8EncodedMax(int64_t width) { return 2 * width + 2; }

// Encodes one line of `width` indices into `out` (room for
// zmBmpRle8EncodedMax(width) bytes), ending with the end-of-line code.
// Returns the bytes produced.
int64_t zmBmpRle8EncodeLine(const unsigned char* line, int width, unsigned char* out);

// Channel masks of a deep BMP pixel and the shift that brings each down.
struct zmBmpMasks {
  uint32_t mask[3];   // red, green, blue
  uint32_t shift[3];
};
// 5 bits a channel (x555) for 16-bit files; 8 bits for 32-bit files.
zmBmpMasks zmBmpMasks16();
zmBmpMasks zmBmpMasks32();

// In place over one line of `width` pixels. 16 bits: little-endian values
// become red, green, blue bytes scaled to 0..255 (the buffer holds 3 x width
// bytes). 24 bits: blue, green, red <-> red, green, blue. 32 bits: each
// little-endian value becomes its masked channels and byte 3 its top byte, so
// blue, green, red, alpha <-> red, green, blue, alpha.
void zmBmpConvert16(unsigned char* line, int width, const zmBmpMasks& masks);
void zmBmpSwap24(unsigned char* line, int width);
void zmBmpConvert32(unsigned char* line, int width, const zmBmpMasks& masks);

#endif
