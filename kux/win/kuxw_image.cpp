// Image records: the bitmap bytes of an image element.
#include "kux/win/kuxw_image.h"

#include <algorithm>
#include <cstring>

const KuxwRgb kuxwImagePalette[16] = {
    {255, 255, 255}, {255, 0, 0},     {0, 255, 0},     {0, 0, 255},
    {255, 255, 0},   {255, 0, 255},   {0, 255, 255},   {100, 200, 130},
    {165, 42, 42},   {204, 128, 0},   {35, 35, 142},   {187, 187, 187},
    {255, 255, 255}, {170, 170, 170}, {128, 128, 128}, {0, 0, 0},
};

namespace {

void putLittle32(unsigned char* at, unsigned value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
void putLittle16(unsigned char* at, unsigned value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}

// The header fields are size 40, width rowWidth (padded, not the picture width), height, one plane
// and 4 bits per pixel. Every other header byte, and each RGBQUAD's reserved byte, stays zero from
// the memset.
void fillInfo(KuxwImageRecord& r, const KuxwRgb palette[16]) {
  unsigned char* h = r.info;
  std::memset(h, 0, sizeof r.info);
  putLittle32(h + 0, 40);
  putLittle32(h + 4, static_cast<unsigned>(r.rowWidth));
  putLittle32(h + 8, static_cast<unsigned>(r.height));  // positive: bottom-up rows
  putLittle16(h + 12, 1);
  putLittle16(h + 14, 4);
  for (int i = 0; i < 16; ++i) {  // RGBQUAD: blue, green, red, reserved
    unsigned char* q = h + 40 + 4 * i;
    q[0] = palette[i].blue;
    q[1] = palette[i].green;
    q[2] = palette[i].red;
  }
}

}  // namespace

std::unique_ptr<KuxwImageRecord> kuxwImageRecordMake(int width, int height,
                                                     const unsigned char* pixels,
                                                     size_t pixelCount, const KuxwRgb palette[16],
                                                     int transparent) {
  if (!pixels || pixelCount == 0) return nullptr;
  if (width < 1 || height < 1 || width > KUXW_IMAGE_SIDE_MAX || height > KUXW_IMAGE_SIDE_MAX)
    return nullptr;
  auto r = std::make_unique<KuxwImageRecord>();
  r->width = width;
  r->height = height;
  // rowWidth rounds the width up to 8 pixels, which is 4 bytes of 4-bit pixels, so each row is a
  // whole number of 32-bit words. For width 13, rowWidth is 16 and a row holds 8 bytes.
  r->rowWidth = (width + 7) / 8 * 8;
  // The padding is halved and made even, so the picture starts on a whole byte. For width 13 the
  // padding is 3 and firstColumn is 2: two pixels stand before the picture and one after it.
  r->firstColumn = (r->rowWidth - width) / 2 * 2;
  r->firstRow = 0;
  fillInfo(*r, palette);
  const size_t rowBytes = static_cast<size_t>(r->rowWidth) / 2;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  r->bits.assign(rowBytes * static_cast<size_t>(height), 0);
  // The mask is at least KUXW_ICON_MASK_BYTES long, so a 32x32 mask read never runs past it, even
  // for a small picture.
  r->mask.assign(std::max<size_t>(count / 8 + 1, KUXW_ICON_MASK_BYTES), 0);
  for (int y = 0; y < height; ++y) {
    // Row y from the top is stored at position height - 1 - y, because the positive header height
    // makes the rows bottom-up.
    unsigned char* row = r->bits.data() + rowBytes * static_cast<size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
      int index = at < pixelCount ? pixels[at] & 0x0F : 0;
      int nibble = r->firstColumn + x;
      // An even nibble index fills the high four bits and an odd one fills the low four. For
      // firstColumn 2 and x = 1, nibble 3 puts the index in the low half of byte 1.
      row[nibble / 2] |= static_cast<unsigned char>(nibble % 2 ? index : index << 4);
      // Indexes are masked to 0..15, so a transparent value of -1 never matches and leaves the
      // mask empty.
      if (index == transparent) r->mask[at / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
  }
  return r;
}
