/*
 * Reads and writes the 40-byte BITMAPINFOHEADER byte by byte in little-endian order, describes a
 * frame in a DibRecord and converts its pixels into three colour planes. dib_from_bitmapinfo fills
 * a record in a fixed order: dib_header_palette, then dib_bits, which needs palette_count, then
 * dib_sizes, which needs the header. dib_check weighs the record's sizes against the byte counts
 * handed in. convert_frame_to_rgb runs that same check before it reads a pixel. Colour masks and
 * palette entries are both read from palette_area, directly after the header.
 */
#include "app/capture/dib_record.h"

#include <bit>
#include <cstring>

namespace {

// Little-endian: the bytes 0x34, 0x12 give 0x1234.
uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t read32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void write16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void write32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

bool isPaletted(int bits) { return bits >= 1 && bits <= 8; }

// One colour component read through its mask: the value scaled to 0..255.
struct Channel {
  uint32_t mask;
  int shift;
  // The masked field is shifted down and scaled by its own maximum. With mask 0x7C00, shift is 10
  // and top is 31, so a field of 31 gives 255 and a field of 16 gives 16*255/31 = 131.
  uint8_t read(uint32_t pixel) const {
    const uint64_t top = mask >> shift;
    return uint8_t(uint64_t((pixel & mask) >> shift) * 255 / top);
  }
};

// The masks of a 16- or 32-bit frame; false when one has no set bit.
bool readChannels(const DibRecord& record, const DibHeader& h, Channel out[3]) {
  // A 16-bit frame without bit fields uses these 5-5-5 masks. The palette area is read only when
  // biCompression says masks follow the header.
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};  // 5 bits per colour by default
  if (h.biCompression == kBiBitfields)
    for (int c = 0; c < 3; ++c) masks[c] = read32(record.palette_area + 4 * c);
  for (int c = 0; c < 3; ++c) {
    // A zero mask is refused here because it would make top zero in Channel::read, which divides
    // by it.
    if (masks[c] == 0) return false;
    out[c] = {masks[c], std::countr_zero(masks[c])};
  }
  return true;
}

// The index of pixel x in a row of 1, 4 or 8 bits per pixel, leftmost
// pixel in the high bits.
unsigned paletteIndex(const uint8_t* row, int64_t x, int bits) {
  // With 4 bits and x = 3: bit = 12, so the index is in row[1], shifted by 8-4-4 = 0, which is the
  // low nibble. With 1 bit and x = 9: row[1], shifted by 6.
  const uint64_t bit = uint64_t(x) * bits;
  const unsigned byte = row[bit / 8];
  return (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

}  // namespace

DibHeader dib_read_header(const uint8_t* p) {
  return {read32(p),      int32_t(read32(p + 4)),  int32_t(read32(p + 8)),
          read16(p + 12), read16(p + 14),          read32(p + 16),
          read32(p + 20), int32_t(read32(p + 24)), int32_t(read32(p + 28)),
          read32(p + 32), read32(p + 36)};
}

void dib_write_header(const DibHeader& h, uint8_t* p) {
  write32(p, h.biSize);
  write32(p + 4, uint32_t(h.biWidth));
  write32(p + 8, uint32_t(h.biHeight));
  write16(p + 12, h.biPlanes);
  write16(p + 14, h.biBitCount);
  write32(p + 16, h.biCompression);
  write32(p + 20, h.biSizeImage);
  write32(p + 24, uint32_t(h.biXPelsPerMeter));
  write32(p + 28, uint32_t(h.biYPelsPerMeter));
  write32(p + 32, h.biClrUsed);
  write32(p + 36, h.biClrImportant);
}

// Width 3 at 24 bits is 72 bits: 9 bytes of pixels, and the aligned stride is (72+31)/32*4 = 12
// bytes, which leaves 3 bytes of padding.
uint64_t dib_row_bytes(int64_t width, int bits) { return (uint64_t(width) * bits + 7) / 8; }
uint64_t dib_row_bytes_aligned(int64_t width, int bits) {
  return (uint64_t(width) * bits + 31) / 32 * 4;
}

int64_t dib_width(const DibRecord& record) { return dib_read_header(record.header).biWidth; }
int64_t dib_rows(const DibRecord& record) {
  const int64_t height = dib_read_header(record.header).biHeight;
  return height < 0 ? -height : height;
}

void dib_header_palette(DibRecord* record) {
  const DibHeader h = dib_read_header(record->bitmap_info);
  record->header = record->bitmap_info;
  record->palette_area = record->bitmap_info + kDibHeaderSize;
  // biClrUsed of 0 means the full table. An 8-bit frame claiming 300 entries is held to 256, and a
  // 4-bit frame with biClrUsed 8 gets 8.
  if (isPaletted(h.biBitCount)) {
    // Never more entries than the pixels can address.
    const uint32_t most = 1u << h.biBitCount;
    record->palette_count = int(h.biClrUsed == 0 || h.biClrUsed > most ? most : h.biClrUsed);
  } else {
    // With bit fields the three 32-bit masks take the place of palette entries, so they count as
    // three entries for the offsets and the size checks.
    record->palette_count = h.biCompression == kBiBitfields ? 3 : 0;
  }
}

void dib_bits(DibRecord* record, const uint8_t* bits, size_t bits_bytes) {
  // The pixels embedded in info start where the palette ends. When the palette already reaches
  // past info_bytes, no pixel bytes are counted, and dib_check then reports the short palette or
  // the short data.
  const size_t paletteEnd = kDibHeaderSize + 4 * size_t(record->palette_count);
  if (bits) {
    record->pixel_rows = bits;
    record->pixel_bytes = bits_bytes;
  } else {
    record->pixel_rows = record->palette_area + 4 * size_t(record->palette_count);
    record->pixel_bytes = record->info_bytes > paletteEnd ? record->info_bytes - paletteEnd : 0;
  }
}

void dib_sizes(DibRecord* record) {
  const DibHeader h = dib_read_header(record->header);
  // A negative width is taken as 0 here so that the unsigned stride does not wrap. dib_check still
  // rejects such a frame as kBadSize.
  const int64_t width = h.biWidth < 0 ? 0 : h.biWidth;
  record->stride = dib_row_bytes_aligned(width, h.biBitCount);
  record->row_padding = record->stride - dib_row_bytes(width, h.biBitCount);
  record->image_size = record->stride * uint64_t(dib_rows(*record));
  record->total_size = kDibHeaderSize + 4 * uint64_t(record->palette_count) + record->image_size;
}

DibRecord* dib_from_bitmapinfo(const uint8_t* info, size_t info_bytes, const uint8_t* bits,
                               size_t bits_bytes) {
  if (!info || info_bytes < kDibHeaderSize) return nullptr;
  auto* record = new DibRecord{};
  record->bitmap_info = info;
  record->info_bytes = info_bytes;
  // Records built here only point into the caller's buffers, so dib_free leaves those buffers
  // alone.
  record->not_owned = 1;
  dib_header_palette(record);
  dib_bits(record, bits, bits_bytes);
  dib_sizes(record);
  return record;
}

void dib_free(DibRecord* record) {
  if (!record) return;
  // Only a record that owns its BITMAPINFO frees it, with delete[].
  if (!record->not_owned) delete[] record->bitmap_info;
  delete record;
}

const char* dib_problem_text(DibProblem problem) {
  switch (problem) {
    case DibProblem::kNone: return "no problem";
    case DibProblem::kBadSize: return "The frame has no pixels.";
    case DibProblem::kBadDepth: return "The frame's bits per pixel cannot be read.";
    case DibProblem::kCompressed: return "The frame is compressed in a form that cannot be read.";
    case DibProblem::kDamaged: return "The frame is damaged: its compressed pixels cannot be decoded.";
    case DibProblem::kZeroMask: return "The frame has a colour mask of 0.";
    case DibProblem::kShortPalette: return "The frame's palette or masks are missing.";
    case DibProblem::kShortData: return "The frame holds fewer bytes than its size needs.";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

// The checks run in this order so that each one can rely on the earlier ones: the depth and
// compression decide how many bytes the palette or masks need. The palette is confirmed to lie
// inside info_bytes before readChannels reads masks from it. The pixel count is checked last,
// against stride x rows.
DibProblem dib_check(const DibRecord& record) {
  if (record.undecodable) return DibProblem::kDamaged;
  const DibHeader h = dib_read_header(record.header);
  if (h.biWidth <= 0 || h.biHeight == 0) return DibProblem::kBadSize;
  const int bits = h.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return DibProblem::kBadDepth;
  const bool fields = h.biCompression == kBiBitfields && (bits == 16 || bits == 32);
  if (h.biCompression != kBiRgb && !fields) return DibProblem::kCompressed;
  if (kDibHeaderSize + 4 * uint64_t(record.palette_count) > record.info_bytes)
    return DibProblem::kShortPalette;
  Channel channels[3];
  if ((bits == 16 || fields) && !readChannels(record, h, channels)) return DibProblem::kZeroMask;
  // The stride includes the row padding, so a frame must provide the padding of its last row too.
  if (record.pixel_bytes < record.image_size) return DibProblem::kShortData;
  return DibProblem::kNone;
}

DibProblem convert_frame_to_rgb(const DibRecord& record, uint8_t* red, uint8_t* green,
                                uint8_t* blue) {
  if (const DibProblem problem = dib_check(record); problem != DibProblem::kNone) return problem;
  const DibHeader h = dib_read_header(record.header);
  const int bits = h.biBitCount;
  const int64_t width = h.biWidth;
  const int64_t rows = dib_rows(record);
  Channel channels[3];
  const bool masked = bits == 16 || (bits == 32 && h.biCompression == kBiBitfields);
  if (masked) readChannels(record, h, channels);
  for (int64_t r = 0; r < rows; ++r) {
    const uint8_t* row = record.pixel_rows + uint64_t(r) * record.stride;
    // Planes are bottom row first: a top-down frame's first row is the top one.
    const int64_t planeRow = h.biHeight < 0 ? rows - 1 - r : r;
    const uint64_t out = uint64_t(planeRow) * uint64_t(width);
    for (int64_t x = 0; x < width; ++x) {
      uint8_t rgb[3];
      if (isPaletted(bits)) {
        const unsigned index = paletteIndex(row, x, bits);
        // Indices at or past palette_count, for example index 12 of an 8-entry 4-bit palette, give
        // black instead of reading past the entries handed in.
        if (int(index) < record.palette_count) {
          const uint8_t* entry = record.palette_area + 4 * index;  // blue, green, red, unused
          rgb[0] = entry[2], rgb[1] = entry[1], rgb[2] = entry[0];
        } else {
          rgb[0] = rgb[1] = rgb[2] = 0;
        }
      } else if (masked) {
        const uint8_t* p = row + x * (bits / 8);
        const uint32_t pixel = bits == 16 ? read16(p) : read32(p);
        for (int c = 0; c < 3; ++c) rgb[c] = channels[c].read(pixel);
      } else {
        // A 32-bit frame without bit fields advances 4 bytes per pixel and ignores its fourth
        // byte; a 24-bit frame advances 3.
        const uint8_t* p = row + x * (bits / 8);  // blue, green, red (and one unused byte)
        rgb[0] = p[2], rgb[1] = p[1], rgb[2] = p[0];
      }
      red[out + x] = rgb[0];
      green[out + x] = rgb[1];
      blue[out + x] = rgb[2];
    }
  }
  return DibProblem::kNone;
}
