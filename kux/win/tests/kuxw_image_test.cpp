// Image records: written out as BMP files, ImageMagick must read back the
// source pixels; and the record stays inside the pixels the image was made with.
#include "kux/win/kuxw_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The record as a BMP file: file header, the record's header and palette, its bits.
void writeBmp(const KuxwImageRecord& r, const std::string& path) {
  const size_t offset = 14 + KUXW_BITMAPINFO_BYTES;
  const size_t total = offset + r.bits.size();
  unsigned char file[14] = {'B', 'M'};
  for (int i = 0; i < 4; ++i) {
    file[2 + i] = static_cast<unsigned char>(total >> (8 * i));
    file[10 + i] = static_cast<unsigned char>(offset >> (8 * i));
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file), sizeof file);
  out.write(reinterpret_cast<const char*>(r.info), KUXW_BITMAPINFO_BYTES);
  out.write(reinterpret_cast<const char*>(r.bits.data()), static_cast<std::streamsize>(r.bits.size()));
}

// ImageMagick's reading of a crop of the BMP, as "r,g,b" per pixel, row by row.
std::vector<std::string> magickPixels(const std::string& path, int x, int width, int height) {
  std::string command = "convert '" + path + "' -crop " + std::to_string(width) + "x" +
                        std::to_string(height) + "+" + std::to_string(x) +
                        "+0 +repage -depth 8 txt:- 2>&1";
  std::vector<std::string> pixels;
  FILE* pipe = popen(command.c_str(), "r");
  char line[256];
  while (pipe && fgets(line, sizeof line, pipe)) {
    int px, py, r, g, b;
    if (sscanf(line, "%d,%d: (%d,%d,%d", &px, &py, &r, &g, &b) == 5)
      pixels.push_back(std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b));
  }
  if (pipe) pclose(pipe);
  return pixels;
}

std::string rgbOf(const KuxwRgb& c) {
  return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

TEST(KuxwImageRecord, ReadsBackAsTheSourcePixelsInImageMagick) {
  for (int width : {5, 8, 32}) {
    const int height = 3;
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i * 7 + 3) % 16);
    auto r = kuxwImageRecordMake(width, height, pixels.data(), pixels.size(), kuxwImagePalette, -1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rowWidth, (width + 7) / 8 * 8);
    std::string path = std::string(TELVANO_TEST_WORK_DIR) + "/image" + std::to_string(width) + ".bmp";
    writeBmp(*r, path);
    std::vector<std::string> read = magickPixels(path, r->firstColumn, width, height);
    ASSERT_EQ(read.size(), pixels.size()) << "width " << width;
    for (size_t i = 0; i < pixels.size(); ++i)
      EXPECT_EQ(read[i], rgbOf(kuxwImagePalette[pixels[i]])) << "width " << width << " pixel " << i;
  }
}

TEST(KuxwImageRecord, PaddingAndMaskLayout) {
  const unsigned char five[5] = {0, 1, 2, 1, 0};
  auto r = kuxwImageRecordMake(5, 1, five, 5, kuxwImagePalette, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rowWidth, 8);
  EXPECT_EQ(r->firstColumn, 2);  // 3 spare pixels, rounded down to even
  // Transparent index 0 at x 0 and 4: bits 7 and 3 of byte 0.
  EXPECT_EQ(r->mask[0], 0x88);
  EXPECT_GE(r->mask.size(), static_cast<size_t>(KUXW_ICON_MASK_BYTES));
}

TEST(KuxwImageRecord, StaysInsideTheMadePixels) {
  // Made 2x2, then asked for 32x32 (WIDTH and HEIGHT changed by a caller):
  // only the 4 pixels are read, the rest counts as index 0.
  const unsigned char four[4] = {1, 2, 3, 0xF4};
  auto r = kuxwImageRecordMake(32, 32, four, 4, kuxwImagePalette, 4);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->bits[r->bits.size() - 16], 0x12);   // top row, first two pixels
  EXPECT_EQ(r->bits[r->bits.size() - 15], 0x34);   // 0xF4 taken as index 4
  EXPECT_EQ(r->mask[0], 0x10);                     // index 4 is transparent, masked to 4 bits
  EXPECT_EQ(r->mask.size(), 32u * 32u / 8u + 1u);  // an icon mask never reads past it
  EXPECT_FALSE(kuxwImageRecordMake(4, 4, nullptr, 0, kuxwImagePalette, -1));
  EXPECT_FALSE(kuxwImageRecordMake(0, 4, four, 4, kuxwImagePalette, -1));
  EXPECT_FALSE(kuxwImageRecordMake(4, -1, four, 4, kuxwImagePalette, -1));
}

}  // namespace
