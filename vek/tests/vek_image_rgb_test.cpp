// The Image RGB driver: creation from the data text, pixels and write modes,
// span writers, images, server images, scrolling and reading back.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "vek_rgb_canvas.h"
#include "vek/vek_sim.h"

TEST(ImageRgbCreate, SizeOnlyGivesWhiteCanvasAtDefaultResolution) {
  RgbCanvas c(200, 100);
  ASSERT_NE(c.canvas(), nullptr);
  int w, h;
  double wmm, hmm;
  vekGetCanvasSize(&w, &h, &wmm, &hmm);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  // The millimetre size divides pixels by 3.78, the default pixels per millimetre, so 200 pixels
  // give about 52.9 mm.
  EXPECT_DOUBLE_EQ(wmm, 200 / 3.78);
  EXPECT_EQ(vekGetColorPlanes(), 24);
  EXPECT_EQ(c.count(kWhite), 200 * 100);
  // The capability mask is compared as one exact value, so any change to the driver's capability
  // bits must be made here too.
  EXPECT_EQ(vekContextCaps(vekContextImageRgb()), 0xf3fffffau);
  // The attribute lookups by name must return the very plane pointers that the accessors give for
  // the active canvas.
  EXPECT_EQ(vekGetAttribute("REDIMAGE"), vekRedImage(c.canvas()));
  EXPECT_EQ(vekGetAttribute("BLUEIMAGE"), vekBlueImage(c.canvas()));
}

// The three %p placeholders hand the driver the caller's planes, and "-r4" sets both the x and the
// y resolution to 4.
TEST(ImageRgbCreate, CallerPlanesAndResolution) {
  std::vector<unsigned char> r(12, 1), g(12, 2), b(12, 3);
  VekCanvas c = vekCreateCanvasf(vekContextImageRgb(), "4x3 %p %p %p -r4", r.data(), g.data(), b.data());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(vekRedImage(c), r.data());
  EXPECT_DOUBLE_EQ((*c)->xRes, 4.0);
  EXPECT_DOUBLE_EQ((*c)->yRes, 4.0);
  vekKillCanvas(c);
  EXPECT_EQ(r[0], 1);  // never freed, never cleared

  // One plane missing: the driver allocates all three.
  VekCanvas d = vekCreateCanvasf(vekContextImageRgb(), "4x3 %p %p %p", r.data(), nullptr, b.data());
  ASSERT_NE(d, nullptr);
  // A null plane makes the driver ignore the caller's other two planes as well; its own red plane
  // starts white (255), not at the caller's 1.
  EXPECT_NE(vekRedImage(d), r.data());
  EXPECT_EQ(vekRedImage(d)[0], 255);
  vekKillCanvas(d);
}

// Each text must fail: a zero, negative or missing side, no "WxH" form, a side beyond what an int
// holds (4294967297 is 2^32 + 1), or sides that each fit but whose product of 10^10 or more pixels
// does not.
TEST(ImageRgbCreate, BadDataTextsFail) {
  const char* bad[] = {"0x10", "10x0", "-5x10", "10x-5", "x10", "", "abc",
                       "4294967297x1", "99999999999999999999x1", "2147483647x2147483647",
                       "100000x100000"};
  for (const char* text : bad) {
    EXPECT_EQ(vekCreateCanvas(vekContextImageRgb(), const_cast<char*>(text)), nullptr) << text;
  }
  // A null data text fails too, and after all these failures no canvas has become active.
  EXPECT_EQ(vekCreateCanvas(vekContextImageRgb(), nullptr), nullptr);
  EXPECT_EQ(vekActiveCanvas(), nullptr);
}

TEST(ImageRgbCreate, ResolutionNotPositiveAndFiniteCountsAsAbsent) {
  for (const char* option : {"-r0", "-r-2", "-rnan", "-rinf", "-r1e99", "-r"}) {
    VekCanvas c = vekCreateCanvasf(vekContextImageRgb(), "10x10 %s", option);
    ASSERT_NE(c, nullptr) << option;
    EXPECT_DOUBLE_EQ((*c)->xRes, 3.78) << option;
    vekKillCanvas(c);
  }
}

// XOR over white gives 0xffffff ^ 0x123456 = 0xedcba9, and a second XOR of the same colour
// restores white; NOT_XOR of 0x336699 over itself gives the complement of zero, which is white
// again.
TEST(ImageRgbWrite, WriteModes) {
  RgbCanvas c(4, 4);
  vekWriteMode(VEK_WRITE_XOR);
  vekPixel(1, 1, 0x123456);
  EXPECT_EQ(c.at(1, 1), 0xffffffu ^ 0x123456u);
  vekPixel(1, 1, 0x123456);
  EXPECT_EQ(c.at(1, 1), kWhite);
  vekWriteMode(VEK_WRITE_REPLACE);
  vekPixel(2, 2, 0x336699);
  vekWriteMode(VEK_WRITE_NOT_XOR);
  vekPixel(2, 2, 0x336699);
  EXPECT_EQ(c.at(2, 2), kWhite);
}

TEST(ImageRgbSpans, HatchStartsAtTheRightBit) {
  RgbCanvas c(16, 8);
  // Row 0 of a forward diagonal hatch is 0x01: only x mod 8 == 7 is set.
  vekHatch(VEK_HATCH_FDIAGONAL);
  // The box starts at x = 3 but is inked only at x = 7 and x = 15, so the pattern is aligned to
  // canvas columns rather than to the start of the box.
  vekBox(3, 15, 0, 0);
  EXPECT_EQ(c.pixelsOf(kBlack), "7,0 15,0");
  // Vertical hatch sets exactly the columns with x mod 8 == 3, whatever the start.
  vekHatch(VEK_HATCH_VERTICAL);
  vekBox(1, 13, 2, 4);
  // In rows 2 to 4 and columns 1 to 13 only x = 3 and x = 11 may be black.
  for (int y = 2; y <= 4; ++y)
    for (int x = 1; x <= 13; ++x) EXPECT_EQ(c.at(x, y) == kBlack, x % 8 == 3) << x << "," << y;
}

// The box alone would blacken exactly the 5 by 5 clip square, so the line and the filled triangle,
// which both reach far outside it, must add nothing beyond it.
TEST(ImageRgbSpans, ClipAreaKeepsOutsideUntouched) {
  RgbCanvas c(20, 20);
  vekClipArea(5, 9, 5, 9);
  vekClip(VEK_CLIP_AREA);
  vekBox(0, 19, 0, 19);
  vekLine(0, 0, 19, 19);
  vekBegin(VEK_POLY_FILL);
  vekVertex(0, 19), vekVertex(19, 19), vekVertex(10, 0);
  vekEnd();
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      EXPECT_EQ(c.at(x, y) == kBlack, x >= 5 && x <= 9 && y >= 5 && y <= 9) << x << "," << y;
}

namespace {
// Each value is start + i stored as an unsigned char, so values past 255 wrap modulo 256.
std::vector<unsigned char> ramp(int n, int start) {
  std::vector<unsigned char> v(n);
  for (int i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(start + i);
  return v;
}
}  // namespace

TEST(ImageRgbImages, PutClipsAtTheLeftEdge) {
  RgbCanvas c(10, 10);
  auto r = ramp(100, 0), g = ramp(100, 0), b = ramp(100, 0);
  vekPutImageRgb(10, 10, r.data(), g.data(), b.data(), -5, 0, 0, 0);
  // Column 0 shows source column 5.
  EXPECT_EQ(c.at(0, 0), vekEncodeColor(5, 5, 5));
  // Source pixel (x, y) of the ramp holds 10 * y + x, so canvas (4,3) shows source column 9 of row
  // 3, which is 39, and canvas column 5 lies beyond the image's right edge and stays white.
  EXPECT_EQ(c.at(4, 3), vekEncodeColor(39, 39, 39));
  EXPECT_EQ(c.at(5, 3), kWhite);
}

TEST(ImageRgbImages, ScaledPutHoldsTheLastColumn) {
  RgbCanvas c(8, 8);
  std::vector<unsigned char> r(16), g(16, 0), b(16, 0);
  // Red holds 10 per source column plus 50 per source row, so one channel shows which source pixel
  // each canvas pixel came from.
  for (int i = 0; i < 16; ++i) r[i] = static_cast<unsigned char>(10 * (i % 4) + 50 * (i / 4));
  vekPutImageRgb(4, 4, r.data(), g.data(), b.data(), 0, 0, 8, 8);
  // Canvas column x reads source column expected[x]; the last source column fills three canvas
  // columns, not two.
  const int expected[8] = {0, 1, 1, 2, 2, 3, 3, 3};
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y)
      EXPECT_EQ(c.at(x, y) >> 16, static_cast<VekColor>(10 * expected[x] + 50 * expected[y])) << x << "," << y;
}

TEST(ImageRgbImages, RgbaAlphaZeroKeepsAndFullAlphaReplaces) {
  RgbCanvas c(4, 4);
  std::vector<unsigned char> r(16, 10), g(16, 20), b(16, 30), none(16, 0), full(16, 255), half(16, 128);
  vekPutImageRgba(4, 4, r.data(), g.data(), b.data(), none.data(), 0, 0, 0, 0);
  EXPECT_EQ(c.count(kWhite), 16);
  vekPutImageRgba(4, 4, r.data(), g.data(), b.data(), half.data(), 0, 0, 0, 0);
  // Half alpha (128) blends over white with integer division: for red (10 * 128 + 255 * 127) / 255
  // = 33665 / 255 = 132.
  EXPECT_EQ(c.at(0, 0), vekEncodeColor((10 * 128 + 255 * 127) / 255, (20 * 128 + 255 * 127) / 255,
                                       (30 * 128 + 255 * 127) / 255));
  vekPutImageRgba(4, 4, r.data(), g.data(), b.data(), full.data(), 0, 0, 0, 0);
  EXPECT_EQ(c.at(3, 3), vekEncodeColor(10, 20, 30));
}

TEST(ImageRgbImages, MapPutReadsOnlyTheIndicesUsed) {
  RgbCanvas c(2, 2);
  std::vector<unsigned char> index = {0, 1, 2, 3};
  VekColor colours[256];
  // Unused palette entries are filled with a value that must never reach the canvas, so only
  // indices 0 to 3 may be read.
  for (VekColor& v : colours) v = 0xdeadbe;
  colours[0] = 0x010101, colours[1] = 0x020202, colours[2] = 0x030303, colours[3] = 0x040404;
  vekPutImageMap(2, 2, index.data(), colours, 0, 0, 0, 0);
  EXPECT_EQ(c.at(1, 1), 0x040404u);
  // Null colours: greys.
  vekPutImageMap(2, 2, index.data(), nullptr, 0, 0, 0, 0);
  // With no colour table, index 1 shows as the grey 0x010101.
  EXPECT_EQ(c.at(1, 0), 0x010101u);
}

TEST(ImageRgbImages, GetImageFillsOnlyTheCanvasPart) {
  RgbCanvas c(4, 4);
  vekPixel(0, 0, 0x102030);
  std::vector<unsigned char> r(16, 7), g(16, 7), b(16, 7);
  // Starting at x = -2, buffer columns 0 and 1 lie left of the canvas and keep their 7; column 2
  // is canvas pixel 0 (0x102030), and column 3 is canvas pixel 1, still white.
  vekGetImageRgb(r.data(), g.data(), b.data(), -2, 0, 4, 4);
  EXPECT_EQ(r[0], 7);
  EXPECT_EQ(r[1], 7);
  EXPECT_EQ(r[2], 0x10);
  EXPECT_EQ(b[2], 0x30);
  EXPECT_EQ(r[3], 255);
}

TEST(ImageRgbImages, ServerImageRoundTrip) {
  RgbCanvas c(20, 20);
  vekBox(2, 12, 3, 8);
  VekServerImage* image = vekCreateServerImage(10, 10);
  ASSERT_NE(image, nullptr);
  std::vector<VekColor> before;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) before.push_back(c.at(x, y));
  // A read followed by a put at the same corner must leave all 400 canvas pixels unchanged.
  vekGetServerImage(image, 5, 5);
  vekPutServerImage(image, 5, 5);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) EXPECT_EQ(c.at(x, y), before[y * 20 + x]);
  // Put elsewhere: the copied box corner lands shifted.
  vekPutServerImage(image, 0, 0);
  EXPECT_EQ(c.at(0, 0), kBlack);   // was (5,5), inside the box
  EXPECT_EQ(c.at(8, 4), kWhite);   // was (13,9), outside
  vekKillServerImage(image);
}

TEST(ImageRgbImages, NewServerImageIsWhite) {
  RgbCanvas c(20, 20);
  vekBox(0, 19, 0, 19);
  VekServerImage* image = vekCreateServerImage(10, 10);
  vekPutServerImage(image, 0, 0);
  // The black canvas area under the put becomes white again, so a server image that was never read
  // starts white rather than taking the canvas content.
  EXPECT_EQ(c.count(kWhite), 100);
  vekKillServerImage(image);
}

TEST(ImageRgbScroll, WholeCanvasRight) {
  RgbCanvas c(20, 4);
  // Row 1 gets red equal to its column, which lets a test read from each pixel where it came from.
  for (int x = 0; x < 20; ++x) vekPixel(x, 1, vekEncodeColor(static_cast<unsigned char>(x), 0, 0));
  vekScrollArea(0, 19, 0, 3, 10, 0);
  // The ten vacated columns on the left keep their old content; the scroll does not clear them.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(c.at(x, 1), vekEncodeColor(static_cast<unsigned char>(x), 0, 0));
  for (int x = 10; x < 20; ++x) EXPECT_EQ(c.at(x, 1), vekEncodeColor(static_cast<unsigned char>(x - 10), 0, 0));
  // Overlapping move the other way and down.
  vekScrollArea(0, 19, 0, 3, -3, -1);
  // A shift of (-3, -1) moves content left and up: canvas (3,1), which held 3 after the first
  // scroll, lands at (0,0).
  EXPECT_EQ(c.at(0, 0), vekEncodeColor(3, 0, 0));
}
