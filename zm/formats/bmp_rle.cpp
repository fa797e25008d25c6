/*
 * Encodes one line of 8-bit pixels as BMP RLE8 codes, and rewrites lines of 16, 24 and 32-bit
 * pixels in place for the BMP driver. The encoder walks the line once, and at each pixel chooses
 * one of three forms: an encoded run (count, value) where neighbours are equal, an absolute run
 * (0, count, bytes, pad byte) for three or more differing pixels, or runs of one for shorter
 * stretches. Each encoded line ends with the end-of-line pair 0, 0. The converters work inside the
 * caller's line buffer, and the 16-bit one grows the line from 2 to 3 bytes a pixel.
 */
#include "bmp_rle.h"

namespace {

// An absolute run shorter than this is cheaper as runs of one.
constexpr int kMinLiteral = 3;

// Called only when line[x] equals line[x + 1], hence the start at 2. It stops at a different
// pixel, at the end of the line or at kZmBmpRleMaxCount, the most one code may count.
int runLength(const unsigned char* line, int x, int width) {
  int count = 2;
  while (x + count < width && line[x + count] == line[x] && count < kZmBmpRleMaxCount) ++count;
  return count;
}

int literalLength(const unsigned char* line, int x, int width) {
  int j = x + 2;
  int count = 2;
  while (j < width && line[j] != line[j - 1] && count < kZmBmpRleMaxCount) {
    ++count;
    ++j;
  }
  // An equal pair inside the line starts a run: leave its first pixel to it.
  if (j < width && line[j] == line[j - 1]) --count;
  return count;
}

}  // namespace

int64_t zmBmpRle8EncodeLine(const unsigned char* line, int width, unsigned char* out) {
  int64_t n = 0;
  int x = 0;
  while (x < width) {
    // A lone last pixel is written as a run of one, since both branches below read line[x + 1].
    if (x == width - 1) {
      out[n++] = 1;
      out[n++] = line[x++];
    } else if (line[x] == line[x + 1]) {
      int count = runLength(line, x, width);
      out[n++] = static_cast<unsigned char>(count);
      out[n++] = line[x];
      x += count;
    } else {
      int count = literalLength(line, x, width);
      // Absolute runs need at least 3 pixels, because 0 followed by 0, 1 or 2 means end of line,
      // end of bitmap or delta to the decoder. Shorter stretches become runs of one.
      if (count >= kMinLiteral) {
        out[n++] = 0;
        out[n++] = static_cast<unsigned char>(count);
        for (int i = 0; i < count; ++i) out[n++] = line[x++];
        if (count & 1) out[n++] = 0;  // absolute runs end on a 16-bit boundary
      } else {
        for (int i = 0; i < count; ++i) {
          out[n++] = 1;
          out[n++] = line[x++];
        }
      }
    }
  }
  // The end-of-line code closes every line; the end-of-bitmap code is added by the driver after
  // the last line.
  out[n++] = 0;
  out[n++] = 0;
  return n;
}

zmBmpMasks zmBmpMasks16() { return {{0x7C00, 0x3E0, 0x1F}, {10, 5, 0}}; }
zmBmpMasks zmBmpMasks32() { return {{0xFF0000, 0xFF00, 0xFF}, {16, 8, 0}}; }

void zmBmpConvert16(unsigned char* line, int width, const zmBmpMasks& m) {
  uint32_t top[3];
  // Largest value each field can hold; for the 16-bit masks, 0x7C00 >> 10 gives 31.
  for (int c = 0; c < 3; ++c) top[c] = m.mask[c] >> m.shift[c];
  // Backwards: each 2-byte pixel grows to 3 bytes.
  for (int x = width - 1; x >= 0; --x) {
    uint32_t v = line[2 * x] | static_cast<uint32_t>(line[2 * x + 1]) << 8;
    for (int c = 0; c < 3; ++c) {
      uint32_t value = (v & m.mask[c]) >> m.shift[c];
      // Scales each field to 0..255, so 31 gives 255 and 16 gives 16 * 255 / 31 = 131. An empty
      // mask gives 0, and the output bytes follow the order of the masks.
      line[3 * x + c] = static_cast<unsigned char>(top[c] ? value * 255 / top[c] : 0);
    }
  }
}

// Swaps bytes 0 and 2 of each 3-byte pixel. Doing it twice restores the line, so reading and
// writing use the same call.
void zmBmpSwap24(unsigned char* line, int width) {
  unsigned char* p = line;
  unsigned char* end = line + 3 * static_cast<int64_t>(width);
  for (; p < end; p += 3) {
    unsigned char t = p[0];
    p[0] = p[2];
    p[2] = t;
  }
}

void zmBmpConvert32(unsigned char* line, int width, const zmBmpMasks& m) {
  unsigned char* p = line;
  unsigned char* end = line + 4 * static_cast<int64_t>(width);
  for (; p < end; p += 4) {
    uint32_t v = p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                 static_cast<uint32_t>(p[3]) << 24;
    // With the zmBmpMasks32 masks, bytes 0 and 2 trade places and byte 1 stays, so this also
    // undoes itself. The top byte is kept as alpha.
    p[0] = static_cast<unsigned char>((v & m.mask[0]) >> m.shift[0]);
    p[1] = static_cast<unsigned char>((v & m.mask[1]) >> m.shift[1]);
    p[2] = static_cast<unsigned char>((v & m.mask[2]) >> m.shift[2]);
    p[3] = static_cast<unsigned char>(v >> 24);
  }
}
