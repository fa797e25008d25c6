// DIB byte routines. Image planes and DIB rows both run bottom first, so
// image row r is DIB row r; 24-bit pixels are blue, green, red.
#include "vek/win/vekw_dib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Caps vekDibBytes so every accepted size fits the int that vekDibCreateCached keeps its buffer
// size in.
constexpr std::size_t kMaxDibBytes = std::size_t{1} << 30;

// Little-endian, the byte order of DIB header fields, independent of the host; the top byte is
// widened to uint32 first so shifting it by 24 does not go through a signed int.
std::uint32_t read32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
int read16(const unsigned char* p) { return p[0] | p[1] << 8; }
void write32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void write16(unsigned char* p, int v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

// Only the 8-bit kind has a colour table, always 256 entries; any type other than the two named
// ones is sized as 24-bit.
int tableEntries(const VekDib* dib) { return dib->type == kVekDibMap8 ? 256 : 0; }
int bitsPerPixel(const VekDib* dib) {
  return dib->type == kVekDibMap8 ? 8 : dib->type == kVekDibRgb32 ? 32 : 24;
}

// Fills the 40-byte header at memory: size, width, a positive height (bottom row first), one
// plane, bits per pixel, colours used and important (256 or 0); compression and the rest stay 0.
// colors follows the header and bits the table, e.g. an 8-bit DIB has bits at 40 + 1024 = 1064.
void writeHeader(VekDib* dib) {
  unsigned char* h = dib->memory;
  std::memset(h, 0, kVekDibHeaderBytes);
  write32(h, kVekDibHeaderBytes);
  write32(h + 4, static_cast<std::uint32_t>(dib->width));
  write32(h + 8, static_cast<std::uint32_t>(dib->height));
  write16(h + 12, 1);
  write16(h + 14, bitsPerPixel(dib));
  write32(h + 32, static_cast<std::uint32_t>(tableEntries(dib)));
  write32(h + 36, static_cast<std::uint32_t>(tableEntries(dib)));
  dib->packed = dib->info = h;
  dib->colors = h + kVekDibHeaderBytes;
  dib->bits = dib->colors + 4 * tableEntries(dib);
}

// Nearest source index of destination i when n destination cells show m
// source cells, held inside the source.
int nearIndex(int i, int m, int n) {
  // Maps ends onto ends: i 0 gives 0 and i n-1 gives m-1; with one cell on either side everything
  // is 0, which also avoids dividing by zero. Example m 3, n 5: i 0..4 give 0, 1, 1, 2, 2.
  if (n <= 1 || m <= 1) return 0;
  int v = static_cast<int>(static_cast<double>(i) * (m - 1) / (n - 1) + 0.5);
  return std::min(v, m - 1);
}

// Alpha 255 gives source and 0 gives old; division truncates, e.g. source 200, old 100, alpha 128:
// (25600 + 12700) / 255 = 150.
unsigned char blend(unsigned char source, unsigned char old, unsigned char alpha) {
  return static_cast<unsigned char>((source * alpha + old * (255 - alpha)) / 255);
}

// Blends into every DIB pixel the image pixel at (col[i], row[j]).
void blendMapped(VekDib* dib, const unsigned char* r, const unsigned char* g,
                 const unsigned char* b, const unsigned char* a, int iw, const int* col,
                 const int* row) {
  // Writes three bytes a pixel at the 24-bit stride, so the DIB must be 24-bit; col and row hold
  // one plane index per DIB column and row, already inside the iw-wide planes.
  int stride = vekDibRowBytes(dib->width, 24);
  for (int j = 0; j < dib->height; ++j) {
    unsigned char* p = dib->bits + static_cast<std::size_t>(j) * stride;
    std::size_t base = static_cast<std::size_t>(row[j]) * iw;
    for (int i = 0; i < dib->width; ++i, p += 3) {
      std::size_t s = base + col[i];
      p[0] = blend(b[s], p[0], a[s]);
      p[1] = blend(g[s], p[1], a[s]);
      p[2] = blend(r[s], p[2], a[s]);
    }
  }
}

// Returns 0 for a zero value so the loop ends.
int trailingZeros(std::uint32_t v) {
  int n = 0;
  while (v && !(v & 1)) {
    v >>= 1;
    ++n;
  }
  return n;
}

// One 16-bit component; a zero mask has no bits and gives 0.
unsigned char component(std::uint32_t pixel, std::uint32_t mask) {
  // Scales the field by its own maximum to 0..255: mask 0x7c00 has shift 10 and top 31, so field
  // value 16 gives 16 * 255 / 31 = 131.
  if (!mask) return 0;
  int shift = trailingZeros(mask);
  std::uint32_t top = mask >> shift;
  return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / top);
}

// DIB row of image row r for a header height h (negative: top row first).
int dibRow(int r, int height) { return height > 0 ? r : -height - 1 - r; }

}  // namespace

// Rounds the row's bits up to whole 32-bit words: width 3 at 24 bits is 72 bits, (72 + 31) / 32 =
// 3 words, 12 bytes. long long keeps width times bits from overflowing int.
int vekDibRowBytes(int width, int bitsPerPixel) {
  return static_cast<int>((static_cast<long long>(width) * bitsPerPixel + 31) / 32 * 4);
}

// rows <= 0 catches a row size that wrapped when cast to int. Example 10 x 10 at 8 bits: rows 12,
// total 40 + 1024 + 120 = 1184.
std::size_t vekDibBytes(const VekDib* dib) {
  if (dib->width <= 0 || dib->height <= 0) return 0;
  long long rows = static_cast<long long>(vekDibRowBytes(dib->width, bitsPerPixel(dib)));
  long long total = kVekDibHeaderBytes + 4LL * tableEntries(dib) + rows * dib->height;
  if (rows <= 0 || total > static_cast<long long>(kMaxDibBytes)) return 0;
  return static_cast<std::size_t>(total);
}

// calloc zero-fills, so table entries and row padding start at 0; returns 0 for a size vekDibBytes
// refuses or a failed allocation.
int vekDibCreate(VekDib* dib) {
  std::size_t bytes = vekDibBytes(dib);
  if (!bytes) return 0;
  dib->memory = static_cast<unsigned char*>(std::calloc(bytes, 1));
  if (!dib->memory) return 0;
  writeHeader(dib);
  return 1;
}

// Grows the buffer but never shrinks it; one large enough is reused with its old contents under
// the new header. A failed realloc leaves *buffer and *size as they were.
int vekDibCreateCached(VekDib* dib, unsigned char** buffer, int* size) {
  std::size_t bytes = vekDibBytes(dib);
  if (!bytes) return 0;
  if (!*buffer || static_cast<std::size_t>(*size) < bytes) {
    auto* grown = static_cast<unsigned char*>(std::realloc(*buffer, bytes));
    if (!grown) return 0;
    *buffer = grown;
    *size = static_cast<int>(bytes);
  }
  // writeHeader works from memory, so the buffer is lent to it for the call.
  dib->memory = *buffer;
  writeHeader(dib);
  dib->memory = nullptr;  // the caller's buffer: vekDibFree leaves it
  dib->packed = dib->info = *buffer;
  return 1;
}

void vekDibFree(VekDib* dib) {
  std::free(dib->memory);
  dib->memory = nullptr;
}

// Bits per pixel is the 16-bit field at offset 14 of the information header.
int vekDibBitsPerPixel(const unsigned char* info) { return read16(info + 14); }

// The colours-used field at offset 32 is clamped to 2^bpp, and 0 means the full 2^bpp: at 4 bits,
// 0 or 20 give 16 and 5 gives 5. The bpp <= 0 check also keeps the shift in range.
int vekDibColorCount(const unsigned char* info) {
  int bpp = vekDibBitsPerPixel(info);
  if (bpp > 8 || bpp <= 0) return 0;
  std::uint32_t most = 1u << bpp;
  std::uint32_t used = read32(info + 32);
  return static_cast<int>(used == 0 || used > most ? most : used);
}

// Borrows packed, so vekDibFree leaves it. The table starts after the header's own size field,
// stepping over headers longer than 40 bytes; above 8 bits, BI_BITFIELDS in the compression field
// at 16 puts three mask words before the rows. Any depth above 8 other than 32 is typed as 24-bit,
// and height keeps its sign.
void vekDibAttach(VekDib* dib, unsigned char* packed, unsigned char* bits) {
  dib->memory = nullptr;
  dib->packed = dib->info = packed;
  dib->colors = packed + read32(packed);
  dib->width = static_cast<int>(read32(packed + 4));
  dib->height = static_cast<int>(read32(packed + 8));
  int bpp = vekDibBitsPerPixel(packed);
  dib->type = bpp <= 8 ? kVekDibMap8 : bpp == 32 ? kVekDibRgb32 : kVekDibRgb24;
  int table = bpp <= 8 ? vekDibColorCount(packed)
                       : (read32(packed + 16) == kVekDibBitfields ? 3 : 0);
  dib->bits = bits ? bits : dib->colors + 4 * table;
}

std::uint32_t vekDibColor(VekColor colour) {
  // Memory order blue, green, red, 0 is the colour's own low three bytes.
  return colour & 0xffffff;
}

// Copies the DIB-sized window at (x, y) of iw-wide planes. The branch is chosen from the header's
// bit count; 32-bit rows need no padding, so the stride is 4 * width, and the fourth byte is
// written 0.
void vekDibFromRgbRect(VekDib* dib, const unsigned char* r, const unsigned char* g,
                       const unsigned char* b, int x, int y, int iw) {
  if (vekDibBitsPerPixel(dib->info) == 32) {
    for (int j = 0; j < dib->height; ++j) {
      unsigned char* __restrict p = dib->bits + static_cast<std::size_t>(j) * 4 * dib->width;
      std::size_t s = static_cast<std::size_t>(y + j) * iw + x;
      const unsigned char* __restrict rr = r + s;
      const unsigned char* __restrict gg = g + s;
      const unsigned char* __restrict bb = b + s;
      for (int i = 0; i < dib->width; ++i) {
        p[4 * i] = bb[i];
        p[4 * i + 1] = gg[i];
        p[4 * i + 2] = rr[i];
        p[4 * i + 3] = 0;
      }
    }
    return;
  }
  // 24-bit rows are padded to 4 bytes (width 3 needs 9 and takes 12); the padding bytes are not
  // written.
  int stride = vekDibRowBytes(dib->width, 24);
  for (int j = 0; j < dib->height; ++j) {
    // Planes and rows never overlap: tell the compiler, so it interleaves in wide steps.
    unsigned char* __restrict p = dib->bits + static_cast<std::size_t>(j) * stride;
    std::size_t s = static_cast<std::size_t>(y + j) * iw + x;
    const unsigned char* __restrict rr = r + s;
    const unsigned char* __restrict gg = g + s;
    const unsigned char* __restrict bb = b + s;
    for (int i = 0; i < dib->width; ++i) {
      p[3 * i] = bb[i];
      p[3 * i + 1] = gg[i];
      p[3 * i + 2] = rr[i];
    }
  }
}

// Whole-image form: the planes must be exactly the DIB's width and height.
void vekDibFromRgb(VekDib* dib, const unsigned char* r, const unsigned char* g,
                   const unsigned char* b) {
  vekDibFromRgbRect(dib, r, g, b, 0, 0, dib->width);
}

// Copies index rows as they are into an 8-bit DIB, then writes table entries only up to the
// largest index seen, so colours needs that many entries; higher slots keep what the block held,
// zero after vekDibCreate.
void vekDibFromMapRect(VekDib* dib, const unsigned char* index, const VekColor* colours, int x,
                       int y, int iw) {
  int stride = vekDibRowBytes(dib->width, 8);
  int largest = 0;
  for (int j = 0; j < dib->height; ++j) {
    const unsigned char* s = index + static_cast<std::size_t>(y + j) * iw + x;
    unsigned char* p = dib->bits + static_cast<std::size_t>(j) * stride;
    std::memcpy(p, s, static_cast<std::size_t>(dib->width));
    largest = std::max(largest, static_cast<int>(*std::max_element(s, s + dib->width)));
  }
  for (int i = 0; i <= largest; ++i) write32(dib->colors + 4 * i, vekDibColor(colours[i]));
}

void vekDibFromMap(VekDib* dib, const unsigned char* index, const VekColor* colours) {
  vekDibFromMapRect(dib, index, colours, 0, 0, dib->width);
}

// Width, height and depth come from the header, not the VekDib fields. A negative height means top
// row first, and dibRow maps image row y to the stored row: with height -4, image row 0 is stored
// row 3. Other depths return without writing.
void vekDibToRgb(const VekDib* dib, unsigned char* r, unsigned char* g, unsigned char* b) {
  const unsigned char* info = dib->info;
  int w = static_cast<int>(read32(info + 4));
  int h = static_cast<int>(read32(info + 8));
  int bpp = vekDibBitsPerPixel(info);
  if (w <= 0 || h == 0 || (bpp != 16 && bpp != 24 && bpp != 32)) return;
  int rows = std::abs(h);
  // Without BI_BITFIELDS, 16-bit pixels take five bits each, red highest.
  std::uint32_t masks[3] = {0x7c00, 0x03e0, 0x001f};
  // The masks sit where vekDibAttach put colors, right after the header.
  if (bpp == 16 && read32(info + 16) == kVekDibBitfields)
    for (int k = 0; k < 3; ++k) masks[k] = read32(dib->colors + 4 * k);
  int stride = vekDibRowBytes(w, bpp);
  int step = bpp / 8;
  for (int y = 0; y < rows; ++y) {
    const unsigned char* p = dib->bits + static_cast<std::size_t>(dibRow(y, h)) * stride;
    std::size_t o = static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x, ++o, p += step) {
      if (bpp == 16) {
        std::uint32_t v = static_cast<std::uint32_t>(read16(p));
        r[o] = component(v, masks[0]);
        g[o] = component(v, masks[1]);
        b[o] = component(v, masks[2]);
      } else {
        b[o] = p[0];
        g[o] = p[1];
        r[o] = p[2];
      }
    }
  }
}

// Packed pixels are read highest bits first: at 1 bit pixel x is bit 7 - x % 8 of byte x / 8, at 4
// bits even x is the high nibble. Only vekDibColorCount entries of colours are written.
void vekDibToMap(const VekDib* dib, unsigned char* index, VekColor* colours) {
  const unsigned char* info = dib->info;
  int w = static_cast<int>(read32(info + 4));
  int h = static_cast<int>(read32(info + 8));
  int bpp = vekDibBitsPerPixel(info);
  if (w <= 0 || h == 0 || (bpp != 1 && bpp != 4 && bpp != 8)) return;
  int rows = std::abs(h);
  int stride = vekDibRowBytes(w, bpp);
  for (int y = 0; y < rows; ++y) {
    const unsigned char* p = dib->bits + static_cast<std::size_t>(dibRow(y, h)) * stride;
    unsigned char* o = index + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      if (bpp == 1)
        o[x] = (p[x / 8] >> (7 - x % 8)) & 1;
      else if (bpp == 4)
        o[x] = x % 2 ? p[x / 2] & 0x0f : p[x / 2] >> 4;
      else
        o[x] = p[x];
    }
  }
  int count = vekDibColorCount(info);
  for (int i = 0; i < count; ++i) {
    const unsigned char* c = dib->colors + 4 * i;
    colours[i] = static_cast<VekColor>(c[2]) << 16 | c[1] << 8 | c[0];
  }
}

// Stretches the sw by sh rectangle at (x, y) over the whole DIB end to end with nearIndex; at
// equal sizes the mapping is the identity. ih is not used.
void vekDibBlendRgbaRect(VekDib* dib, const unsigned char* r, const unsigned char* g,
                         const unsigned char* b, const unsigned char* a, int iw, int ih, int x,
                         int y, int sw, int sh) {
  (void)ih;
  std::vector<int> col(static_cast<std::size_t>(dib->width)), row(static_cast<std::size_t>(dib->height));
  bool same = dib->width == sw && dib->height == sh;
  for (int i = 0; i < dib->width; ++i) col[i] = x + (same ? i : nearIndex(i, sw, dib->width));
  for (int j = 0; j < dib->height; ++j) row[j] = y + (same ? j : nearIndex(j, sh, dib->height));
  blendMapped(dib, r, g, b, a, iw, col.data(), row.data());
}

// Uses i * m / n rounded and clamped rather than nearIndex's end-to-end mapping: iw 2 over width 4
// gives columns 0, 1, 1, 1.
void vekDibBlendRgba(VekDib* dib, const unsigned char* r, const unsigned char* g,
                     const unsigned char* b, const unsigned char* a, int iw, int ih) {
  std::vector<int> col(static_cast<std::size_t>(dib->width)), row(static_cast<std::size_t>(dib->height));
  // Enlarging, near(i * iw / dw) reaches iw: hold it on the last column (row).
  auto scaled = [](int i, int m, int n) {
    int v = static_cast<int>(static_cast<double>(i) * m / n + 0.5);
    return std::min(v, m - 1);
  };
  for (int i = 0; i < dib->width; ++i) col[i] = dib->width == iw ? i : scaled(i, iw, dib->width);
  for (int j = 0; j < dib->height; ++j)
    row[j] = dib->height == ih ? j : scaled(j, ih, dib->height);
  blendMapped(dib, r, g, b, a, iw, col.data(), row.data());
}
