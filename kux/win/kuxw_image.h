// The native record of an image element: a 4-bit bottom-up device-independent
// bitmap of the picture, its 16-colour palette and a transparency mask.
// Plain bytes laid out as Win32 expects them, so the driver hands them to
// CreateDIBitmap and CreateBitmap as they are.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

struct KuxwRgb {
  unsigned char red, green, blue;
};

// Sizes of the record's parts.
enum : int {
  KUXW_BITMAPINFO_BYTES = 40 + 16 * 4,  // BITMAPINFOHEADER and 16 RGBQUADs
  KUXW_ICON_MASK_BYTES = 32 * 32 / 8,   // what CreateBitmap reads for a 32x32 mask
  KUXW_IMAGE_SIDE_MAX = 32767,
};

struct KuxwImageRecord {
  int firstColumn;  // the left padding: the picture stands right-aligned in its rows
  int firstRow;     // always 0
  std::vector<unsigned char> bits;
  unsigned char info[KUXW_BITMAPINFO_BYTES];
  std::vector<unsigned char> mask;  // bit y * width + x set: transparent
  int width, height, rowWidth;
};

// The toolkit's starting palette.
extern const KuxwRgb kuxwImagePalette[16];

// Builds the record of a width x height picture, one colour index per byte,
// row by row from the top. Only the pixelCount bytes the image was made with
// are read (pixels past them count as index 0), and each index is taken to
// 4 bits. transparent is the index whose pixels the mask marks, or -1. NULL
// without pixels or for a side outside 1..KUXW_IMAGE_SIDE_MAX.
std::unique_ptr<KuxwImageRecord> kuxwImageRecordMake(int width, int height,
                                                     const unsigned char* pixels,
                                                     size_t pixelCount, const KuxwRgb palette[16],
                                                     int transparent);
