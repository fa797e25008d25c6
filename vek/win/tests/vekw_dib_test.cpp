// DIB byte routines: layout, fills, readers of untrusted headers, blending.
#include "vek/win/vekw_dib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads four bytes as a little-endian value, the order of DIB header fields; the cast on the top
// byte keeps a byte of 128 or more from being shifted into the sign bit of an int.
std::uint32_t at32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// A packed DIB of the given header fields, table and rows, in one block.
std::vector<unsigned char> packedDib(int w, int h, int bpp, std::uint32_t compression,
                                     std::uint32_t used, const std::vector<std::uint32_t>& table,
                                     const std::vector<unsigned char>& rows) {
  // The block is a 40-byte info header, four bytes per colour-table or mask entry, then the rows;
  // header fields not set below stay zero from the vector's zero fill.
  std::vector<unsigned char> b(40 + 4 * table.size() + rows.size());
  put32(&b[0], 40);
  put32(&b[4], static_cast<std::uint32_t>(w));
  put32(&b[8], static_cast<std::uint32_t>(h));
  b[12] = 1;
  b[14] = static_cast<unsigned char>(bpp);
  put32(&b[16], compression);
  put32(&b[32], used);
  for (std::size_t i = 0; i < table.size(); ++i) put32(&b[40 + 4 * i], table[i]);
  std::memcpy(&b[40 + 4 * table.size()], rows.data(), rows.size());
  return b;
}

TEST(VekDib, RgbRowsArePaddedAndStoredBlueGreenRed) {
  // 3 x 2 pixels: rows of 12 bytes, 9 of pixels and 3 of padding.
  const unsigned char r[6] = {1, 2, 3, 4, 5, 6}, g[6] = {11, 12, 13, 14, 15, 16},
                      b[6] = {21, 22, 23, 24, 25, 26};
  VekDib dib;
  dib.width = 3;
  dib.height = 2;
  ASSERT_EQ(vekDibCreate(&dib), 1);
  EXPECT_EQ(vekDibRowBytes(3, 24), 12);
  EXPECT_EQ(at32(dib.info), 40u);
  EXPECT_EQ(at32(dib.info + 8), 2u);
  EXPECT_EQ(dib.info[14], 24);
  // With no colour table at 24 bits, the pixels start right after the 40-byte header.
  EXPECT_EQ(dib.bits, dib.info + 40);
  vekDibFromRgb(&dib, r, g, b);
  // DIB row 1 holds plane pixels 3 to 5 in blue, green, red order, so pixel 3 gives 24, 14, 4, and
  // the three padding bytes are zero.
  const unsigned char row1[12] = {24, 14, 4, 25, 15, 5, 26, 16, 6, 0, 0, 0};
  EXPECT_EQ(std::memcmp(dib.bits + 12, row1, 12), 0);
  std::vector<unsigned char> rr(6), gg(6), bb(6);
  vekDibToRgb(&dib, rr.data(), gg.data(), bb.data());
  EXPECT_EQ(rr, std::vector<unsigned char>(r, r + 6));
  EXPECT_EQ(bb, std::vector<unsigned char>(b, b + 6));
  vekDibFree(&dib);
}

TEST(VekDib, ThirtyTwoBitRowsHoldBlueGreenRedAndZero) {
  // A 2 x 2 window at (1, 1) of 3 x 3 planes.
  const unsigned char r[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, g[9] = {11, 12, 13, 14, 15, 16, 17, 18, 19},
                      b[9] = {21, 22, 23, 24, 25, 26, 27, 28, 29};
  VekDib dib;
  dib.width = 2;
  dib.height = 2;
  dib.type = kVekDibRgb32;
  ASSERT_EQ(vekDibCreate(&dib), 1);
  EXPECT_EQ(dib.info[14], 32);
  // 2 x 2 pixels of four bytes need no padding: 40 + 2 * 8 = 56 bytes.
  EXPECT_EQ(vekDibBytes(&dib), 40u + 16u);
  // The 0xff fill shows that the fourth byte of each pixel is written as zero, not left alone.
  std::memset(dib.bits, 0xff, 16);
  vekDibFromRgbRect(&dib, r, g, b, 1, 1, 3);
  // With stride 3, DIB row 0 reads plane indices 4 and 5 (red 5, 6) and row 1 reads 7 and 8 (red
  // 8, 9).
  const unsigned char rows[16] = {25, 15, 5, 0, 26, 16, 6, 0, 28, 18, 8, 0, 29, 19, 9, 0};
  EXPECT_EQ(std::memcmp(dib.bits, rows, 16), 0);
  vekDibFree(&dib);
}

TEST(VekDib, CachedBufferGrowsAndIsReused) {
  unsigned char* buffer = nullptr;
  int size = 0;
  VekDib dib;
  dib.width = 4;
  dib.height = 4;
  ASSERT_EQ(vekDibCreateCached(&dib, &buffer, &size), 1);
  EXPECT_EQ(size, 40 + 12 * 4);
  unsigned char* first = buffer;
  dib.width = 2;
  // Width 2 needs 40 + 8 * 4 = 72 bytes, under 88, so the same buffer comes back and the recorded
  // size stays 88.
  ASSERT_EQ(vekDibCreateCached(&dib, &buffer, &size), 1);
  EXPECT_EQ(buffer, first);
  EXPECT_EQ(size, 40 + 12 * 4);
  vekDibFree(&dib);  // the buffer is the caller's
  dib.width = 0;
  EXPECT_EQ(vekDibCreateCached(&dib, &buffer, &size), 0);
  std::free(buffer);
}

TEST(VekDib, MapRectWritesTableUpToLargestVisibleIndex) {
  // A 4 x 2 index image; the 2 x 2 rectangle at (1, 0) holds only 0 and 5.
  const unsigned char index[8] = {9, 0, 5, 9, 9, 5, 0, 9};
  // Each table colour is i * 0x010203, distinct per index, so a copied entry can be matched to its
  // index.
  std::vector<VekColor> colours(256);
  for (int i = 0; i < 256; ++i) colours[i] = static_cast<VekColor>(i * 0x010203);
  VekDib dib;
  dib.width = 2;
  dib.height = 2;
  // Type 1 gives one byte per pixel here: two-pixel rows padded to four bytes.
  dib.type = 1;
  ASSERT_EQ(vekDibCreate(&dib), 1);
  // From (1, 0) with stride 4, row 0 takes image indices 1 and 2 (0, 5) and row 1 takes 5 and 6
  // (5, 0), so the largest visible index is 5 and only entries 0 to 5 are written.
  vekDibFromMapRect(&dib, index, colours.data(), 1, 0, 4);
  // The table entry holds the VekColor value itself, read back little-endian.
  EXPECT_EQ(at32(dib.colors + 4 * 5), colours[5]);
  EXPECT_EQ(at32(dib.colors + 4 * 6), 0u);  // beyond the largest index: untouched
  EXPECT_EQ(dib.bits[0], 0);
  EXPECT_EQ(dib.bits[1], 5);
  EXPECT_EQ(dib.bits[4], 5);  // row 1 starts at 4 bytes
  vekDibFree(&dib);
}

// One depth case for the indexed reader: pixel row bytes, claimed colour count (0 for none),
// expected indices and how many table entries the reader should copy.
struct MapCase {
  const char* name;
  int bpp;
  std::uint32_t used;
  std::vector<unsigned char> row;
  std::vector<unsigned char> indices;
  int tableRead;
};

TEST(VekDib, ToMapReadsEachDepthAndCapsTheColourCount) {
  // The tables hold 2^bpp entries; a header claiming more reads no more.
  const MapCase cases[] = {
      {"1 bit", 1, 0, {0xa0, 0, 0, 0}, {1, 0, 1}, 2},
      {"4 bits", 4, 0, {0x3c, 0x50, 0, 0}, {3, 12, 5}, 16},
      {"8 bits", 8, 3, {7, 1, 2, 0}, {7, 1, 2}, 3},
      {"1 bit claiming 1000 colours", 1, 1000, {0x40, 0, 0, 0}, {0, 1, 0}, 2},
      {"8 bits claiming 70000 colours", 8, 70000, {255, 0, 1, 0}, {255, 0, 1}, 256},
  };
  // Pixels pack from the high bit: 0xa0 at 1 bit is 1, 0, 1 and 0x3c 0x50 at 4 bits is 3, 12, 5.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The table holds what the reader will skip: the claimed count, capped.
    std::uint32_t most = 1u << c.bpp;
    std::vector<std::uint32_t> table(c.used && c.used < most ? c.used : most);
    // Entries are 1, 2, 3 and so on, so colours[n - 1] == n proves entry n was copied and the
    // 0xdeadbeef left in colours[n], slot 256 at most, proves nothing past it was.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint32_t>(i + 1);
    auto block = packedDib(3, 1, c.bpp, 0, c.used, table, c.row);
    VekDib dib;
    vekDibAttach(&dib, block.data(), nullptr);
    EXPECT_EQ(dib.type, 1);
    std::vector<unsigned char> index(3);
    std::vector<VekColor> colours(257, 0xdeadbeef);
    vekDibToMap(&dib, index.data(), colours.data());
    EXPECT_EQ(index, c.indices);
    EXPECT_EQ(colours[c.tableRead - 1], static_cast<VekColor>(c.tableRead));
    EXPECT_EQ(colours[c.tableRead], 0xdeadbeefu);
  }
}

TEST(VekDib, SixteenBitMasksAndAZeroBitfield) {
  struct {
    const char* name;
    std::uint32_t compression;
    std::vector<std::uint32_t> masks;
    std::uint16_t pixel;
    unsigned char r, g, b;
  } cases[] = {
      {"5-5-5 white", 0, {}, 0x7fff, 255, 255, 255},
      {"5-5-5 red", 0, {}, 0x7c00, 255, 0, 0},
      {"5-6-5 bitfields", 3, {0xf800, 0x07e0, 0x001f}, 0x07e0, 0, 255, 0},
      {"zero green mask", 3, {0xf800, 0, 0x001f}, 0xffff, 255, 0, 255},
  };
  // Each full field scales to 255, and a zero mask gives 0 for its channel even when every pixel
  // bit is set; r, g and b start at 1 so a written 0 shows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> row = {static_cast<unsigned char>(c.pixel),
                                      static_cast<unsigned char>(c.pixel >> 8), 0, 0};
    // Compression 3 puts the red, green and blue masks where the colour table would sit;
    // compression 0 takes the 5-5-5 layout, where 0x7c00 is full red.
    auto block = packedDib(1, 1, 16, c.compression, 0, c.masks, row);
    VekDib dib;
    vekDibAttach(&dib, block.data(), nullptr);
    unsigned char r = 1, g = 1, b = 1;
    vekDibToRgb(&dib, &r, &g, &b);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
  }
}

TEST(VekDib, TopDownRowsReadIntoBottomFirstPlanes) {
  // Height -2: the first stored row is the top one (image row 1).
  auto block = packedDib(1, -2, 32, 0, 0, {}, {1, 2, 3, 0, 4, 5, 6, 0});
  VekDib dib;
  vekDibAttach(&dib, block.data(), nullptr);
  unsigned char r[2], g[2], b[2];
  vekDibToRgb(&dib, r, g, b);
  // The second stored row (4, 5, 6) is image row 0, so the planes end up bottom row first.
  EXPECT_EQ(b[0], 4);
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(r[1], 3);
}

// A dw x dh DIB of one grey over which a source is blended.
struct BlendTarget {
  VekDib dib;
  explicit BlendTarget(int dw, int dh, unsigned char grey) {
    dib.width = dw;
    dib.height = dh;
    vekDibCreate(&dib);
    // Only the 3 * dw pixel bytes of each row are filled; the padding keeps whatever vekDibCreate
    // left.
    for (int j = 0; j < dh; ++j)
      std::memset(dib.bits + j * vekDibRowBytes(dw, 24), grey, static_cast<std::size_t>(dw) * 3);
  }
  ~BlendTarget() { vekDibFree(&dib); }
  // Pixels are blue, green, red, so red is the third byte of pixel i in row j.
  int red(int i, int j) const { return dib.bits[j * vekDibRowBytes(dib.width, 24) + 3 * i + 2]; }
};

TEST(VekDib, BlendRectTakesAlphaFromTheColoursPixel) {
  // A 5 x 5 image whose red is 10 * x + y and alpha 255 only at (2, 3).
  std::vector<unsigned char> r(25), g(25, 0), b(25, 0), a(25, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) r[y * 5 + x] = static_cast<unsigned char>(10 * x + y);
  a[3 * 5 + 2] = 255;
  BlendTarget t(2, 2, 100);
  // Target (0, 0) maps to source (2, 3), red 23 and opaque; the other three source pixels have
  // alpha 0 and leave the grey 100.
  vekDibBlendRgbaRect(&t.dib, r.data(), g.data(), b.data(), a.data(), 5, 5, 2, 3, 2, 2);
  EXPECT_EQ(t.red(0, 0), 23);
  EXPECT_EQ(t.red(1, 0), 100);
  EXPECT_EQ(t.red(0, 1), 100);
}

TEST(VekDib, ScaledBlendUsesNearestColumnsAndRows) {
  // 2 x 2 onto 3 x 3: source columns and rows 0, 1, 1.
  const unsigned char r[4] = {0, 10, 20, 30}, z[4] = {}, a[4] = {255, 255, 255, 255};
  BlendTarget t(3, 3, 0);
  vekDibBlendRgbaRect(&t.dib, r, z, z, a, 2, 2, 0, 0, 2, 2);
  // Target row 0 takes source row 0 (red 0, 10), rows 1 and 2 take source row 1 (red 20, 30).
  const int want[3][3] = {{0, 10, 10}, {20, 30, 30}, {20, 30, 30}};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.red(i, j), want[j][i]) << i << "," << j;
}

TEST(VekDib, WholeImageBlendStaysInsideWhenEnlarging) {
  // 1 x 1 onto 2 x 2 once read past the row; 3 x 1 onto 6 x 1 likewise.
  const unsigned char one[1] = {200}, a1[1] = {255};
  BlendTarget t(2, 2, 0);
  vekDibBlendRgba(&t.dib, one, one, one, a1, 1, 1);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) EXPECT_EQ(t.red(i, j), 200);
  const unsigned char three[3] = {1, 2, 3}, a3[3] = {255, 255, 255};
  BlendTarget u(6, 1, 0);
  vekDibBlendRgba(&u.dib, three, three, three, a3, 3, 1);
  // The six columns map to source columns 0, 1, 1, 2, 2, 2, each inside the three-pixel row.
  const int want[6] = {1, 2, 2, 3, 3, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(u.red(i, 0), want[i]) << i;
}

TEST(VekDib, BlendAlphaZeroKeepsAndHalfMixes) {
  const unsigned char r[2] = {255, 255}, z[2] = {}, a[2] = {0, 128};
  BlendTarget t(2, 1, 100);
  vekDibBlendRgba(&t.dib, r, z, z, a, 2, 1);
  EXPECT_EQ(t.red(0, 0), 100);
  // Alpha 128 gives (32640 + 12700) / 255 = 45340 / 255, truncated to 177.
  EXPECT_EQ(t.red(1, 0), (255 * 128 + 100 * 127) / 255);
}

// Writes the DIB behind a 14-byte file header, as a .bmp file.
void writeBmp(const VekDib& dib, const std::string& name) {
  std::size_t bytes = vekDibBytes(&dib);
  // Bytes 2 and 10 take the file size and the offset of the pixels from the start of the file; the
  // rest of the 14 bytes stay zero.
  unsigned char head[14] = {'B', 'M'};
  put32(head + 2, static_cast<std::uint32_t>(14 + bytes));
  put32(head + 10, static_cast<std::uint32_t>(14 + (dib.bits - dib.info)));
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(head), 14);
  out.write(reinterpret_cast<const char*>(dib.info), static_cast<std::streamsize>(bytes));
}

std::vector<unsigned char> slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// RGB bytes, top row first, as bmptopnm and PIL read the file.
std::vector<unsigned char> viaBmptopnm(const std::string& bmp) {
  // pnmtoplainpnm writes plain text PPM, so the samples read as decimal numbers after the four
  // header tokens; a failed command returns an empty vector, which fails the comparison.
  std::string cmd = "bmptopnm " + bmp + " 2>/dev/null | pnmtoplainpnm > " + bmp + ".ppm";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream in(bmp + ".ppm");
  std::string magic;
  int w, h, max;
  in >> magic >> w >> h >> max;
  std::vector<unsigned char> rgb;
  for (int v; in >> v;) rgb.push_back(static_cast<unsigned char>(v));
  return rgb;
}

std::vector<unsigned char> viaPil(const std::string& bmp) {
  // PIL converts to RGB and writes the raw samples, top row first, to a second file that is read
  // back whole.
  std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                    "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGB').tobytes())\" " +
                    bmp + " " + bmp + ".rgb";
  if (std::system(cmd.c_str()) != 0) return {};
  return slurp(bmp + ".rgb");
}

TEST(VekDib, FileWithHeaderReadsTheSameInBmptopnmAndPil) {
  // A nonzero status from the check, meaning a reader is absent, skips the test.
  if (std::system("command -v bmptopnm >/dev/null && /usr/bin/python3 -c 'import PIL' 2>/dev/null"))
    GTEST_SKIP() << "bmptopnm or PIL missing";
  constexpr int w = 5, h = 3;  // odd width: padded rows
  unsigned char r[w * h], g[w * h], b[w * h], index[w * h];
  std::vector<VekColor> colours(256);
  for (int i = 0; i < w * h; ++i) {
    r[i] = static_cast<unsigned char>(17 * i);
    g[i] = static_cast<unsigned char>(255 - 9 * i);
    b[i] = static_cast<unsigned char>(i * i);
    index[i] = static_cast<unsigned char>(i % 7);
  }
  for (int i = 0; i < 256; ++i) colours[i] = static_cast<VekColor>(i * 0x0a0b0c);
  // Expected bytes: image row 0 is the bottom, files list the top row first.
  std::vector<unsigned char> rgbWant, mapWant;
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) {
      int i = y * w + x;
      rgbWant.insert(rgbWant.end(), {r[i], g[i], b[i]});
      VekColor c = colours[index[i]];
      // A VekColor is split as red in bits 16 to 23, green 8 to 15 and blue 0 to 7.
      mapWant.insert(mapWant.end(), {static_cast<unsigned char>(c >> 16),
                                     static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c)});
    }
  VekDib rgb;
  rgb.width = w;
  rgb.height = h;
  ASSERT_EQ(vekDibCreate(&rgb), 1);
  vekDibFromRgb(&rgb, r, g, b);
  writeBmp(rgb, "rgb.bmp");
  VekDib rgb32;
  rgb32.width = w;
  rgb32.height = h;
  rgb32.type = kVekDibRgb32;
  ASSERT_EQ(vekDibCreate(&rgb32), 1);
  vekDibFromRgb(&rgb32, r, g, b);
  writeBmp(rgb32, "rgb32.bmp");
  VekDib map;
  map.width = w;
  map.height = h;
  map.type = kVekDibMap8;
  ASSERT_EQ(vekDibCreate(&map), 1);
  vekDibFromMap(&map, index, colours.data());
  writeBmp(map, "map.bmp");
  EXPECT_EQ(viaBmptopnm("rgb.bmp"), rgbWant);
  EXPECT_EQ(viaPil("rgb.bmp"), rgbWant);
  EXPECT_EQ(viaBmptopnm("rgb32.bmp"), rgbWant);
  EXPECT_EQ(viaPil("rgb32.bmp"), rgbWant);
  EXPECT_EQ(viaBmptopnm("map.bmp"), mapWant);
  EXPECT_EQ(viaPil("map.bmp"), mapWant);
  vekDibFree(&rgb);
  vekDibFree(&rgb32);
  vekDibFree(&map);
}

}  // namespace
