// The Windows GDI driver's conversions that nothing in the program calls yet
// (state restore, packed DIBs in global memory, DIB palettes) and the world
// forms of the rectangle and the image puts, on a server-image canvas.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kux/kux.h"
#include "kux/kux_private.h"
#include "kux/win/kuxwin.h"
#include "vek/vek.h"
#include "vek/win/vekwin.h"
#include "vekwin_fixture.h"
#include "vekwin_probe.h"

namespace {

// The canvas is 120 x 100, so world 0..1 maps onto pixels 0..99 below; the two colours are the
// cleared background and the drawing colour.
constexpr int W = 120, H = 100;
constexpr std::uint32_t kWhite = 0xffffff, kRed = 0xff0000;

// Each test starts on a canvas cleared to white, so inked() measures only what that test draws.
class VekwinConversions : public VekwinCanvasTest<W, H> {
 protected:
  void SetUp() override {
    VekwinCanvasTest::SetUp();
    vekBackground(kWhite);
    vekClear();
  }
  // Bounding box (xmin, xmax, ymin, ymax) of the pixels that are not white.
  static std::vector<int> inked() {
    // The box starts inverted, so an all-white canvas returns {W, -1, H, -1} and never compares
    // equal to a real box.
    std::vector<int> box{W, -1, H, -1};
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (at(x, y) != kWhite)
          box = {std::min(box[0], x), std::max(box[1], x), std::min(box[2], y), std::max(box[3], y)};
    return box;
  }
};

// Sets every part of the state through the driver, records it from the device context, overwrites
// it directly with GDI calls, and expects the driver's restore to bring it all back.
TEST_F(VekwinConversions, RestoreStateSelectsTheCanvasStateAgain) {
  vekClipArea(10, 49, 20, 59);
  vekClip(VEK_CLIP_AREA);
  vekForeground(kRed);
  vekBackground(0x00ff00);
  vekBackOpacity(VEK_OPAQUE);
  vekWriteMode(VEK_WRITE_XOR);
  // Drawing the box and the text makes the driver select a brush and a font, so the restore has
  // objects of its own to reselect.
  vekBox(0, 5, 0, 5);  // makes the brush
  vekText(20, 30, "a");  // and the font
  void* dc = vekprobe::dc();
  struct State {
    std::vector<int> clip;
    std::uint32_t text, back;
    int bkMode, rop2;
    void *pen, *brush, *font;
    // The defaulted comparison lets one assertion cover all eight fields.
    bool operator==(const State&) const = default;
  };
  auto state = [dc] {
    return State{vekprobe::clipBox(dc), vekprobe::textColour(dc), vekprobe::backColour(dc),
                 vekprobe::bkMode(dc), vekprobe::rop2(dc), vekprobe::currentPen(dc),
                 vekprobe::currentBrush(dc), vekprobe::currentFont(dc)};
  };
  const State kept = state();
  vekprobe::scramble(dc);
  // Without this check, a scramble that changed nothing would let the restore pass without doing
  // anything.
  ASSERT_NE(state(), kept);
  vekprobe::restoreActiveCanvas();
  EXPECT_EQ(state(), kept);
  // Alignment is not in State; scramble set top-right, so this shows the restore also resets the
  // alignment.
  EXPECT_EQ(vekprobe::textAlign(dc), 24u);  // TA_BASELINE | TA_LEFT
  // Device rows run downward and the box's right and bottom are exclusive: area x 10..49, y 20..59
  // gives left 10, top 99 - 59 = 40, right 50, bottom 99 - 20 + 1 = 80.
  EXPECT_EQ(kept.clip, (std::vector<int>{10, H - 1 - 59, 50, H - 1 - 20 + 1}));
}

// ---- Packed DIBs in global memory, read back by PIL as BMP files -------------------

void put16(std::vector<unsigned char>& v, std::size_t at, unsigned x) { v[at] = x & 255, v[at + 1] = x >> 8 & 255; }
// Little-endian: the low half goes first, as BMP fields are stored.
void put32(std::vector<unsigned char>& v, std::size_t at, std::uint32_t x) {
  put16(v, at, x & 0xffff), put16(v, at + 2, x >> 16);
}

struct DibCase {
  const char* name;
  int width, height, bpp;
  std::uint32_t compression, colorsUsed;
  std::vector<std::uint32_t> table;   // colours 0xRRGGBB, or the three masks
  std::vector<std::uint32_t> pixels;  // bottom row first: indices, or device values
  std::vector<std::uint32_t> seen;    // the colours a reader sees, top row first
  int tableBytes;                     // what the block holds between header and rows
};

// A 40-byte BITMAPINFOHEADER: size at 0, width at 4, positive height (bottom-up) at 8, one plane
// at 12, bits per pixel at 14, compression at 16, colours used at 32; the other fields stay 0.
std::vector<unsigned char> headerAndTable(const DibCase& c) {
  std::vector<unsigned char> v(40 + 4 * c.table.size());
  put32(v, 0, 40), put32(v, 4, c.width), put32(v, 8, c.height), put16(v, 12, 1), put16(v, 14, c.bpp);
  put32(v, 16, c.compression), put32(v, 32, c.colorsUsed);
  // Masks as they are; 0xRRGGBB written little-endian is blue, green, red, 0.
  for (std::size_t i = 0; i < c.table.size(); ++i) put32(v, 40 + 4 * i, c.table[i]);
  return v;
}

std::vector<unsigned char> rows(const DibCase& c) {
  // Rows pad to 4 bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 * 4 = 12 bytes, so 9 of
  // data and 3 of padding.
  int stride = (c.width * c.bpp + 31) / 32 * 4;
  std::vector<unsigned char> v(static_cast<std::size_t>(stride) * c.height);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      std::uint32_t p = c.pixels[y * c.width + x];
      std::size_t bit = static_cast<std::size_t>(y) * stride * 8 + static_cast<std::size_t>(x) * c.bpp;
      // Below 8 bits the first pixel takes the high bits: at 4 bits pixel 0 shifts by 4 and pixel
      // 1 by 0; at 1 bit pixel 0 shifts by 7.
      if (c.bpp < 8)
        v[bit / 8] |= p << (8 - c.bpp - bit % 8);
      else
        for (int k = 0; k < c.bpp / 8; ++k) v[bit / 8 + k] = p >> (8 * k) & 255;
    }
  return v;
}

// PIL's reading of the block written out as a BMP file: "W H" and the pixels.
std::vector<std::uint32_t> readBack(const std::vector<unsigned char>& packed, int tableBytes, int* w, int* h) {
  std::string path = std::string(TELVANO_TEST_WORK_DIR) + "/global.bmp";
  std::vector<unsigned char> file(14);
  file[0] = 'B', file[1] = 'M';
  // The file header takes the row offset from the case's tableBytes, not from the block, so a
  // block whose rows sit elsewhere reads back wrong.
  put32(file, 2, 14 + packed.size()), put32(file, 10, 14 + 40 + tableBytes);
  file.insert(file.end(), packed.begin(), packed.end());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  std::string cmd = std::string(TELVANO_PYTHON) + " " + TELVANO_TEST_SOURCE_DIR + "/bmp_oracle.py " + path;
  std::vector<std::uint32_t> seen;
  FILE* pipe = popen(cmd.c_str(), "r");
  // If the reader cannot start, the empty result fails the comparison with the case's colours.
  if (!pipe) return seen;
  if (fscanf(pipe, "%d %d", w, h) == 2)
    for (unsigned r, g, b; fscanf(pipe, "%u %u %u", &r, &g, &b) == 3;) seen.push_back(r << 16 | g << 8 | b);
  pclose(pipe);
  return seen;
}

TEST(VekwinDibToGlobal, EveryDepthMakesABlockABmpReaderTakes) {
  const std::uint32_t R = 0xff0000, G = 0x00ff00, B = 0x0000ff, K = 0, Wh = 0xffffff, Y = 0x808000;
  // Pixels are bottom row first and seen is top row first: in the 24-bit case the bottom row R, G,
  // B is read after the top row Y, Wh, K.
  const DibCase cases[] = {
      {"24 bits, rows padded", 3, 2, 24, 0, 0, {}, {R, G, B, Y, Wh, K}, {Y, Wh, K, R, G, B}, 0},
      {"32 bits", 2, 1, 32, 0, 0, {}, {B, R}, {B, R}, 0},
      {"16 bits with masks", 2, 2, 16, 3, 0, {0xf800, 0x07e0, 0x001f}, {0xf800, 0x07e0, 0x001f, 0xffff},
       {B, Wh, R, G}, 12},
      {"8 bits, three colours used", 3, 2, 8, 0, 3, {R, Y, B}, {0, 1, 2, 2, 1, 0}, {B, Y, R, R, Y, B}, 12},
      {"4 bits, the whole table", 5, 1, 4, 0, 0,
       {K, R, G, B, Y, Wh, K, K, K, K, K, K, K, K, K, K}, {1, 2, 3, 4, 5}, {R, G, B, Y, Wh}, 64},
      {"1 bit", 9, 2, 1, 0, 0, {K, Wh}, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1},
       {K, K, K, K, K, K, K, K, Wh, Wh, K, Wh, K, Wh, K, Wh, K, Wh}, 8},
  };
  for (const DibCase& c : cases) {
    std::vector<unsigned char> head = headerAndTable(c), bits = rows(c);
    vekprobe::Global g = vekprobe::dibToGlobal(head, bits);
    ASSERT_FALSE(g.bytes.empty()) << c.name;
    EXPECT_TRUE(g.moveable) << c.name;
    EXPECT_TRUE(g.zeroed) << c.name;
    // The block must hold at least the header, the table or masks, and all the rows.
    ASSERT_GE(g.bytes.size(), 40u + c.tableBytes + bits.size()) << c.name;
    EXPECT_EQ(std::vector<unsigned char>(g.bytes.begin() + 40 + c.tableBytes, g.bytes.begin() + 40 + c.tableBytes + bits.size()),
              bits)
        << c.name << ": the rows follow the table";
    int w = 0, h = 0;
    EXPECT_EQ(readBack(g.bytes, c.tableBytes, &w, &h), c.seen) << c.name;
    EXPECT_EQ(w, c.width) << c.name;
    EXPECT_EQ(h, c.height) << c.name;
  }
}

TEST(VekwinDibPalette, TheWholeColourTableWithoutCollapsing) {
  // 256 entries of 4 bytes each.
  std::vector<unsigned char> table(1024);
  for (int i = 0; i < 256; ++i) {
    table[4 * i] = static_cast<unsigned char>(i);            // blue
    table[4 * i + 1] = static_cast<unsigned char>(255 - i);  // green
    table[4 * i + 2] = static_cast<unsigned char>(i * 7);    // red
    table[4 * i + 3] = 0x55;                                 // reserved: not a flag
  }
  std::vector<std::uint32_t> entries = vekprobe::dibPalette(table);
  ASSERT_EQ(entries.size(), 256u);
  for (std::uint32_t i = 0; i < 256; ++i)
    EXPECT_EQ(entries[i], 0x04000000u | (i * 7 & 255) << 16 | (255 - i) << 8 | i) << i;  // PC_NOCOLLAPSE
}

// ---- World forms -----------------------------------------------------------

TEST_F(VekwinConversions, WorldRectangleAndPutsLandOnTheTruncatedPixels) {
  // World 0..1 onto pixels 0..99: a point x becomes trunc(99x), a length l trunc(99l).
  vekViewport(0, 99, 0, 99);
  vekWindow(0, 1, 0, 1);
  vekForeground(kRed);
  // Edges 0.1 * 99 = 9.9, 0.5 * 99 = 49.5, 0.2 * 99 = 19.8 and 0.6 * 99 = 59.4 truncate to 9, 49,
  // 19 and 59.
  vekWorldRect(0.1, 0.5, 0.2, 0.6);  // pixels 9..49 x 19..59 (rounding would give 10, 20)
  EXPECT_EQ(inked(), (std::vector<int>{9, 49, 19, 59}));
  // The four corners and the middles of the bottom and top edges of the outline.
  for (auto [x, y] : {std::pair{9, 19}, {49, 59}, {9, 40}, {49, 40}, {30, 19}, {30, 59}})
    EXPECT_EQ(at(x, y), kRed) << x << "," << y;
  EXPECT_EQ(at(30, 40), kWhite);  // hollow

  constexpr int S = 4;
  // Every source is uniformly 0x00c800: green 200 with red and blue 0, alpha opaque, and index 1
  // mapped through colours[1].
  std::vector<unsigned char> red(S * S, 0), green(S * S, 200), blue(S * S, 0), alpha(S * S, 255),
      index(S * S, 1);
  const VekColor colours[2] = {0xffffff, 0x00c800};
  VekImage* rgbImage = vekCreateImage(S, S, VEK_IMAGE_RGB, red.data(), green.data(), blue.data());
  VekServerImage* server = vekCreateServerImage(S, S);
  ASSERT_NE(server, nullptr);
  vekForeground(0x00c800);
  // The server image is captured from an S x S box painted in the same green, so it is green too.
  vekBox(0, S - 1, 0, S - 1);
  vekGetServerImage(server, 0, 0);
  // At world (0.2, 0.3), 0.101 x 0.152: pixels from (19, 29), 9 x 15 (rounding: 20, 30, 10 x 15).
  const double x = 0.2, y = 0.3, w = 0.101, h = 0.152;
  // Width 0.101 * 99 = 9.999 gives 9 pixels, so x 19..27; height 0.152 * 99 = 15.048 gives 15, so
  // y 29..43.
  const std::vector<int> placed{19, 27, 29, 43};
  const struct {
    const char* name;
    std::function<void()> put;
    std::vector<int> box;
  } puts[] = {
      {"RGB", [&] { vekWorldPutImageRectRgb(S, S, red.data(), green.data(), blue.data(), x, y, w, h, 0, S - 1, 0, S - 1); }, placed},
      {"RGBA", [&] { vekWorldPutImageRectRgba(S, S, red.data(), green.data(), blue.data(), alpha.data(), x, y, w, h, 0, S - 1, 0, S - 1); }, placed},
      {"map", [&] { vekWorldPutImageRectMap(S, S, index.data(), colours, x, y, w, h, 0, S - 1, 0, S - 1); }, placed},
      {"image", [&] { vekWorldPutImage(rgbImage, x, y, w, h); }, placed},
      {"server image, its own size", [&] { vekWorldPutServerImageRect(server, x, y, 0, S - 1, 0, S - 1); }, {19, 22, 29, 32}},
  };
  for (const auto& p : puts) {
    // Clearing before each put makes the box measure that put alone.
    vekClear();
    p.put();
    EXPECT_EQ(inked(), p.box) << p.name;
    // The box's low corner must carry the source green and not some other colour.
    EXPECT_EQ(at(p.box[0], p.box[2]), 0x00c800u) << p.name;
  }
  vekKillServerImage(server);
  vekKillImage(rgbImage);
}

}  // namespace
