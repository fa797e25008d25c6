// Device-independent bitmaps as capture drivers deliver them: a BITMAPINFO
// (the 40-byte header, then palette entries or colour masks) and pixel
// rows; a small record describing one, and the conversion of its pixels
// into the application's three byte planes. Portable: the header is read
// from its little-endian byte layout, never through <windows.h>.
#pragma once

#include <cstddef>
#include <cstdint>

// Compression codes of biCompression that the conversion reads.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiBitfields = 3;
// The header the palette or the masks follow (BITMAPINFOHEADER).
constexpr uint32_t kDibHeaderSize = 40;

// The fields of a BITMAPINFOHEADER, read from its bytes.
struct DibHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;  // negative: the first row in memory is the top row
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
// Reads the header at the start of a BITMAPINFO of at least 40 bytes.
DibHeader dib_read_header(const uint8_t* info);
// Writes it back in its byte layout (40 bytes).
void dib_write_header(const DibHeader& header, uint8_t* info);

// One frame. Sizes are 64-bit so that no header value overflows them; the
// two byte counts at the end say how much memory lies behind the pointers,
// so that nothing past the frame is ever read.
struct DibRecord {
  const uint8_t* bitmap_info;  // the BITMAPINFO
  uint64_t total_size;         // 40 + 4 x palette_count + image_size
  const uint8_t* header;       // the BITMAPINFOHEADER (bitmap_info)
  const uint8_t* palette_area; // bitmap_info + 40: palette entries or colour masks
  const uint8_t* pixel_rows;   // the bits handed in, or after the palette
  int palette_count;
  uint64_t image_size;         // stride x rows
  uint64_t stride;             // bytes of one row, a multiple of four
  uint64_t row_padding;        // stride minus the bytes the pixels use
  int not_owned;               // 1: bitmap_info and pixel_rows belong to the caller
  size_t info_bytes;           // bytes readable at bitmap_info
  size_t pixel_bytes;          // bytes readable at pixel_rows
  int undecodable;             // 1: the system's decoder refused the compressed frame
};

// A new record of the frame (not_owned = 1). info_bytes bytes are readable
// at info; bits (null: the pixels follow the palette inside info) holds
// bits_bytes bytes. Null when info holds no complete header.
DibRecord* dib_from_bitmapinfo(const uint8_t* info, size_t info_bytes, const uint8_t* bits,
                               size_t bits_bytes);
// Releases bitmap_info when the record owns it, then the record.
void dib_free(DibRecord* record);

uint64_t dib_row_bytes(int64_t width, int bits_per_pixel);          // (width x bits + 7) / 8
uint64_t dib_row_bytes_aligned(int64_t width, int bits_per_pixel);  // (width x bits + 31) / 32 x 4
// Fill palette_count and palette_area; pixel_rows; stride, padding and sizes.
void dib_header_palette(DibRecord* record);
void dib_bits(DibRecord* record, const uint8_t* bits, size_t bits_bytes);
void dib_sizes(DibRecord* record);

int64_t dib_width(const DibRecord& record);
int64_t dib_rows(const DibRecord& record);  // |biHeight|

// Why a frame cannot be converted.
enum class DibProblem {
  kNone,
  kBadSize,         // width or height zero or negative width
  kBadDepth,        // a bit count the conversion does not read
  kCompressed,      // a compression other than none or bit fields
  kDamaged,         // compressed data the decoder refused
  kZeroMask,        // a colour mask without a set bit
  kShortPalette,    // palette or masks beyond the BITMAPINFO handed in
  kShortData,       // fewer than stride x rows bytes of pixels
};
const char* dib_problem_text(DibProblem problem);
// What stops convert_frame_to_rgb, or kNone.
DibProblem dib_check(const DibRecord& record);

// Fills three planes of width x rows bytes, bottom row first whatever the
// frame's row order; 1-, 4- and 8-bit pixels go through their palette
// (indices past it give black), 16- and 32-bit bit-field pixels through
// their masks. On a problem nothing is written.
DibProblem convert_frame_to_rgb(const DibRecord& record, uint8_t* red, uint8_t* green,
                                uint8_t* blue);
