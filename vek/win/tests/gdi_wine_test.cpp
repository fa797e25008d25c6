// The Windows drivers under Wine: drawing, fonts, server images, the toolkit
// canvas and the image slots, checked through pixels and through the device
// context's state read back with GDI. One program: Wine starts once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kux/kux.h"
#include "kux/kux_private.h"
#include "kux/win/kuxwin.h"
#include "testing/wine_wait.h"
#include "vek/vek.h"
#include "vek/vek_text.h"
#include "vek/win/vekwin.h"
#include "vekwin_fixture.h"
#include "vekwin_probe.h"

namespace {

constexpr int W = 200, H = 150;
constexpr std::uint32_t kWhite = 0xffffff, kRed = 0xff0000;

class VekwinTest : public VekwinCanvasTest<W, H> {
 protected:
  static int count(std::uint32_t colour, int x0 = 0, int x1 = W - 1, int y0 = 0, int y1 = H - 1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += at(x, y) == colour;
    return n;
  }
  static void whiteCanvas() {
    vekBackground(kWhite);
    vekClear();
  }
};

TEST_F(VekwinTest, LinesBoxesPensAndWriteModes) {
  whiteCanvas();
  vekForeground(kRed);
  vekLine(0, 100, 10, 100);
  EXPECT_EQ(count(kRed, 0, 20, 100, 100), 11);  // pixels 0 to 10
  void* pen = vekprobe::currentPen(vekprobe::dc());
  EXPECT_EQ(vekprobe::pen(vekprobe::dc()).colour, 0x0000ffu);
  vekLine(0, 90, 10, 90);
  EXPECT_EQ(vekprobe::currentPen(vekprobe::dc()), pen);  // one red pen for both

  vekForeground(0x0000ff);
  vekBox(20, 29, 20, 29);
  EXPECT_EQ(count(0x0000ff), 100);
  EXPECT_EQ(count(0x0000ff, 20, 29, 20, 29), 100);

  const struct {
    int mode, rop2;
    std::uint32_t blit;
  } modes[] = {{VEK_WRITE_REPLACE, 13, 0xcc0020}, {VEK_WRITE_XOR, 7, 0x660046},
               {VEK_WRITE_NOT_XOR, 10, 0x660046}};
  for (const auto& m : modes) {
    vekWriteMode(m.mode);
    EXPECT_EQ(vekprobe::rop2(vekprobe::dc()), m.rop2) << m.mode;
    EXPECT_EQ(vekprobe::blitRop(), m.blit) << m.mode;
  }
  vekWriteMode(VEK_WRITE_REPLACE);
  vekBackOpacity(VEK_OPAQUE);
  EXPECT_EQ(vekprobe::bkMode(vekprobe::dc()), 2);
  vekBackOpacity(VEK_TRANSPARENT);
  EXPECT_EQ(vekprobe::bkMode(vekprobe::dc()), 1);
  vekLineWidth(3);
  EXPECT_EQ(vekprobe::pen(vekprobe::dc()).width, 3);
  EXPECT_EQ(vekprobe::pen(vekprobe::dc()).style & 0x10000u, 0x10000u);  // geometric on NT
}

TEST_F(VekwinTest, ClippingClearAndClipPolygon) {
  vekClipArea(10, 49, 20, 59);
  vekClip(VEK_CLIP_AREA);
  EXPECT_EQ(vekprobe::clipBox(vekprobe::dc()), (std::vector<int>{10, row(59), 50, row(20) + 1}));
  vekBackground(0x00ff00);
  vekClear();
  EXPECT_EQ(count(0x00ff00), W * H);  // the whole canvas
  EXPECT_EQ(vekprobe::clipBox(vekprobe::dc()), (std::vector<int>{10, row(59), 50, row(20) + 1}));
  vekForeground(kRed);
  vekBox(0, W - 1, 0, H - 1);
  EXPECT_EQ(count(kRed), 40 * 40);

  vekBegin(VEK_POLY_CLIP);
  for (auto [x, y] : {std::pair{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}) vekVertex(x, y);
  vekEnd();
  EXPECT_EQ(vekprobe::clipPolyCount(), 4);
  vekClip(VEK_CLIP_OFF);
  EXPECT_TRUE(vekprobe::clipBox(vekprobe::dc()).empty());
}

TEST_F(VekwinTest, PalettesOnAnEightBitCanvas) {
  vekKillCanvas(memory);
  vekActivate(screen);
  VekServerImage* eight = vekCreateServerImage(32, 32);
  vekprobe::makeEightBit(eight);
  memory = vekCreateCanvas(vekContextServerImage(), eight);
  ASSERT_NE(memory, nullptr);
  vekActivate(memory);
  std::vector<VekColor> colours(250);
  for (int i = 0; i < 250; ++i) colours[i] = static_cast<VekColor>(i << 16 | (249 - i));
  vekPalette(16, colours.data(), 0);
  auto p = vekprobe::palette(vekprobe::dc());
  ASSERT_EQ(p.size(), 26u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[10 + i], colours[i] | 0x04000000u) << i;
  vekPalette(250, colours.data(), 0);
  p = vekprobe::palette(vekprobe::dc());
  ASSERT_EQ(p.size(), 250u);
  EXPECT_EQ(p[249], colours[249] | 0x04000000u);
  vekKillCanvas(memory);
  memory = nullptr;
  vekActivate(screen);
  vekKillServerImage(eight);
}

TEST_F(VekwinTest, SolidPolygonOutlineFollowsSimPenFillPoly) {
  for (const char* sim : {"1", "0"}) {
    whiteCanvas();
    vekSetAttribute("SIMPENFILLPOLY", const_cast<char*>(sim));
    vekForeground(kRed);
    vekBegin(VEK_POLY_FILL);
    for (auto [x, y] : {std::pair{10, 10}, {40, 10}, {40, 40}, {10, 40}}) vekVertex(x, y);
    vekEnd();
    // The right column and the bottom row (device) are the outline's only.
    bool outline = sim[0] == '1';
    EXPECT_EQ(at(40, 25) == kRed, outline) << sim;
    EXPECT_EQ(at(25, 10) == kRed, outline) << sim;
    EXPECT_EQ(at(25, 25), kRed);
  }
  vekSetAttribute("SIMXORTEXT", const_cast<char*>("0ff"));
  EXPECT_STREQ(static_cast<const char*>(vekGetAttribute("SIMXORTEXT")), "0");
}

TEST_F(VekwinTest, SixteenPixelPatternTiledOnWindows95) {
  vekGdiSetPlatform(1);
  std::vector<VekColor> pattern(256);
  for (int i = 0; i < 256; ++i) pattern[i] = static_cast<VekColor>((i % 16) * 16 << 16 | (i / 16) * 16);
  for (const char* sim : {"1", "0"}) {
    SCOPED_TRACE(sim);
    whiteCanvas();
    vekSetAttribute("SIMPATTERN8X8", const_cast<char*>(sim));
    vekPattern(16, 16, pattern.data());
    vekInteriorStyle(VEK_INTERIOR_PATTERN);
    EXPECT_EQ(vekprobe::patternKept(), sim[0] == '1');
    vekBox(5, 60, 5, 60);
    // Tiles start at device multiples of 16; pattern row 0 is its bottom row.
    for (auto [x, y] : {std::pair{5, 5}, {17, 30}, {60, 60}, {33, 44}}) {
      int dx = x % 16, dy = row(y) % 16;
      EXPECT_EQ(at(x, y), pattern[(15 - dy) * 16 + dx]) << x << "," << y;
    }
    EXPECT_EQ(at(61, 30), kWhite);
    vekInteriorStyle(VEK_INTERIOR_SOLID);
  }
}

TEST_F(VekwinTest, Win32sAndWindows95Branches) {
  // Windows 95: a polyline of 20000 points goes in pieces that share their
  // end points, so the segment across the first join is drawn.
  vekGdiSetPlatform(1);
  whiteCanvas();
  vekForeground(kRed);
  vekBegin(VEK_POLY_OPEN_LINES);
  for (int i = 0; i < 20000; ++i) vekVertex(i < 15000 ? 10 : 100, 50);
  vekEnd();
  EXPECT_EQ(count(kRed, 0, W - 1, 50, 50), 90);  // Polyline leaves out the last point
  // A driver-tiled sector: the pattern fills the pie and nothing outside it.
  std::vector<VekColor> pattern(12 * 12, 0x0000ff);
  vekPattern(12, 12, pattern.data());
  vekInteriorStyle(VEK_INTERIOR_PATTERN);
  vekSector(100, 100, 60, 60, 0, 90);
  EXPECT_EQ(at(110, 110), 0x0000ffu);  // inside the quarter
  EXPECT_EQ(at(90, 110), kWhite);       // the next quarter
  EXPECT_EQ(at(110, 90), kWhite);
  EXPECT_EQ(at(129, 129), kWhite);      // box corner, outside the ellipse
  vekInteriorStyle(VEK_INTERIOR_SOLID);
  // Win32s: pixels through SetPixel.
  vekGdiSetPlatform(0);
  vekPixel(5, 5, 0x00ff00);
  EXPECT_EQ(at(5, 5), 0x00ff00u);
}

// The registry names a Windows folder; the font lookup opens files through
// the C library, so it gets the host's name of it.
TEST_F(VekwinTest, FontsFolderFromTheRegistry) {
  namespace fs = std::filesystem;
  const fs::path driveC = fs::path(std::getenv("WINEPREFIX")) / "drive_c";
  const char unterminated[] = {'C', ':', '\\', 'F', 'o', 'n', 't', 's'};
  vekprobe::setFontsValue(unterminated, sizeof unterminated);
  EXPECT_EQ(fs::weakly_canonical(vekWindowsFontsFolder()), fs::canonical(driveC) / "Fonts");
  vekprobe::setFontsValue("", 0);
  EXPECT_EQ(vekWindowsFontsFolder(), "");
  vekprobe::setFontsValue(nullptr, 0);
  EXPECT_EQ(vekWindowsFontsFolder(), "");

  // A face found only in that folder opens.
  fs::create_directories(driveC / "telvano fonts");
  fs::copy_file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                driveC / "telvano fonts" / "telvanoface.ttf", fs::copy_options::overwrite_existing);
  const char folder[] = "C:\\telvano fonts";
  vekprobe::setFontsValue(folder, sizeof folder - 1);
  VekGlyphCache* cache = vekTrueTypeCacheCreate();
  vekTrueTypeOpen(cache, "telvanoface.ttf", 20, 96, 96);
  EXPECT_EQ(cache->noFace, 0) << vekWindowsFontsFolder();
  vekTrueTypeCacheKill(cache);
  fs::remove_all(driveC / "telvano fonts");
  vekprobe::setFontsValue("C:\\windows\\Fonts", 17);
}

TEST_F(VekwinTest, FontsFromTypefacesAndTexts) {
  double xRes = 0;
  {
    double wmm, hmm;
    int w, h;
    vekGetCanvasSize(&w, &h, &wmm, &hmm);
    xRes = w / wmm;
  }
  vekFont(VEK_FACE_TIMES, VEK_STYLE_BOLD, 12);
  auto f = vekprobe::font(vekprobe::dc());
  int height = -static_cast<int>(12 / 2.84 * xRes);
  EXPECT_EQ(f.face, "Times New Roman");
  EXPECT_EQ(f.weight, 700);
  EXPECT_EQ(f.height, height);
  int typeface, style, size;
  vekGetFont(&typeface, &style, &size);
  EXPECT_EQ(size, height);
  vekFont(VEK_FACE_TIMES, VEK_STYLE_BOLD, size);
  EXPECT_EQ(vekprobe::font(vekprobe::dc()).height, height);

  const std::string longFace(45, 'Q');
  const std::string colonLong = longFace + ":BOLD:10";
  const struct {
    const char* text;
    const char* face;
    int weight, italic, underline, typeface;
  } cases[] = {
      {"Arial:BOLD,ITALIC:14", "Arial", 700, 1, 0, VEK_FACE_HELVETICA},
      {"Arial::10", "Arial", 400, 0, 0, VEK_FACE_HELVETICA},
      {"Courier New, 10 2 -u", "Courier New", 400, 1, 1, VEK_FACE_COURIER},
      {"Arial System:BOLD", "Arial System", 700, 0, 0, VEK_FACE_SYSTEM},
      {colonLong.c_str(), "", 700, 0, 0, VEK_FACE_SYSTEM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    vekFont(VEK_FACE_TIMES, VEK_STYLE_PLAIN, 12);
    vekNativeFont(c.text);
    f = vekprobe::font(vekprobe::dc());
    if (*c.face) {
      EXPECT_EQ(f.face, c.face);
    }
    EXPECT_EQ(f.weight, c.weight);
    EXPECT_EQ(f.italic, c.italic);
    EXPECT_EQ(f.underline, c.underline);
    vekGetFont(&typeface, &style, &size);
    EXPECT_EQ(typeface, c.typeface == VEK_FACE_SYSTEM && !*c.face ? VEK_FACE_TIMES : c.typeface);
  }
}

TEST_F(VekwinTest, OrientationAlignmentAndXorText) {
  vekFont(VEK_FACE_HELVETICA, VEK_STYLE_PLAIN, 14);
  vekTextOrientation(30);
  EXPECT_EQ(vekprobe::font(vekprobe::dc()).escapement, 300);
  vekTextOrientation(300);
  EXPECT_EQ(vekprobe::font(vekprobe::dc()).escapement, 3000);
  vekTextOrientation(30);
  void* once = vekprobe::currentFont(vekprobe::dc());
  vekTextOrientation(30);  // the same angle: no new font
  EXPECT_EQ(vekprobe::currentFont(vekprobe::dc()), once);
  EXPECT_EQ(vekprobe::font(vekprobe::dc()).escapement, 300);
  vekTextOrientation(0);

  // Centre alignment puts the middle of the ink at y.
  whiteCanvas();
  vekForeground(0);
  vekTextAlignment(VEK_ALIGN_CENTER);
  EXPECT_EQ(vekprobe::textAlign(vekprobe::dc()), 30u);
  vekText(100, 75, "HHHH");
  int top = H, bottom = -1;
  for (int y = 0; y < H; ++y)
    if (count(0, 0, W - 1, y, y)) top = std::min(top, y), bottom = std::max(bottom, y);
  EXPECT_NEAR((top + bottom) / 2.0, 75, 2.0);

  // XOR text twice restores; with SIMXORTEXT "0" it is drawn directly.
  whiteCanvas();
  vekForeground(kRed);
  vekBox(0, 40, 0, 40);
  vekTextAlignment(VEK_ALIGN_BASE_LEFT);
  vekWriteMode(VEK_WRITE_XOR);
  vekText(10, 20, "XOR");
  EXPECT_GT(count(0x00ffff), 10);  // red over white
  vekText(10, 20, "XOR");
  EXPECT_EQ(count(kRed), 41 * 41);
  EXPECT_EQ(count(kWhite), W * H - 41 * 41);
  // Rotated XOR text through its bitmap, for side, corner and base alignments.
  vekTextOrientation(45);
  for (int alignment : {VEK_ALIGN_NORTH, VEK_ALIGN_SOUTH_EAST, VEK_ALIGN_CENTER, VEK_ALIGN_BASE_LEFT}) {
    vekTextAlignment(alignment);
    vekText(100, 75, "Rotated");
    EXPECT_GT(count(0x00ffff), 10) << alignment;
    vekText(100, 75, "Rotated");
    EXPECT_EQ(count(kWhite), W * H - 41 * 41) << alignment;
  }
  vekTextOrientation(0);
  vekTextAlignment(VEK_ALIGN_BASE_LEFT);
  vekSetAttribute("SIMXORTEXT", const_cast<char*>("0"));
  vekText(60, 60, "XOR");
  EXPECT_GT(count(kRed, 55, W - 1, 0, H - 1), 10);
  EXPECT_EQ(count(0x00ffff), 0);
  vekWriteMode(VEK_WRITE_REPLACE);
}

TEST_F(VekwinTest, FontDialogRewritesTheText) {
  vekFont(VEK_FACE_TIMES, VEK_STYLE_PLAIN, 12);
  vekprobe::answerFontDialog(false, nullptr, -1);
  vekNativeFont("-d");
  EXPECT_STREQ(vekNativeFont(nullptr), "-d");
  EXPECT_EQ(vekprobe::font(vekprobe::dc()).face, "Times New Roman");
  for (int styleIndex : {0, 3}) {
    vekprobe::answerFontDialog(true, "Arial", styleIndex);
    vekNativeFont("-d");
    std::string text = vekNativeFont(nullptr);
    SCOPED_TRACE(text);
    char face[64] = {};
    int size = 0, style = -1;
    ASSERT_EQ(std::sscanf(text.c_str(), "%63[^,], %d %d", face, &size, &style), 3);
    EXPECT_EQ(style, styleIndex);
    EXPECT_EQ(vekprobe::font(vekprobe::dc()).face, face);
    EXPECT_EQ(vekprobe::font(vekprobe::dc()).weight, styleIndex == 3 ? 700 : 400);
    EXPECT_EQ(vekprobe::font(vekprobe::dc()).italic, styleIndex == 3);
  }
}

TEST_F(VekwinTest, ServerImagesWhiteRoundTripAndMask) {
  EXPECT_EQ(count(kWhite), W * H);  // a new server image is white
  vekForeground(kRed);
  vekBox(0, 9, 0, 9);
  vekForeground(0x0000ff);
  vekBox(10, 19, 0, 9);
  VekServerImage* copy = vekCreateServerImage(20, 10);
  ASSERT_NE(copy, nullptr);
  vekGetServerImage(copy, 0, 0);  // bottom-left corner
  whiteCanvas();
  vekPutServerImage(copy, 50, 50);
  EXPECT_EQ(count(kRed, 50, 59, 50, 59), 100);
  EXPECT_EQ(count(0x0000ff, 60, 69, 50, 59), 100);
  EXPECT_EQ(count(kWhite), W * H - 200);

  // IMAGEMASK: only the left half is copied.
  whiteCanvas();
  std::vector<int> mask(2 + 20 * 10);
  mask[0] = 20;
  mask[1] = 10;
  auto* bytes = reinterpret_cast<unsigned char*>(mask.data() + 2);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) bytes[y * 20 + x] = 1;
  vekSetAttribute("IMAGEMASK", mask.data());
  vekPutServerImage(copy, 100, 100);
  vekSetAttribute("IMAGEMASK", nullptr);
  EXPECT_EQ(count(kRed, 100, 109, 100, 109), 100);
  EXPECT_EQ(count(kWhite), W * H - 100);

  // IMAGEPOINTS: the parallelogram's corners take the source's corners.
  whiteCanvas();
  int points[6] = {150, 10, 169, 10, 150, 19};
  vekSetAttribute("IMAGEPOINTS", points);
  vekPutServerImage(copy, 0, 0);
  vekSetAttribute("IMAGEPOINTS", nullptr);
  EXPECT_EQ(vekprobe::pixel(vekprobe::dc(), 151, 11), kRed);
  EXPECT_EQ(vekprobe::pixel(vekprobe::dc(), 167, 17), 0x0000ffu);
  vekKillServerImage(copy);

  // A server image of another driver cannot carry a Windows canvas.
  VekCanvas rgb = vekCreateCanvasf(vekContextImageRgb(), "%dx%d", 8, 8);
  vekActivate(rgb);
  VekServerImage* foreign = vekCreateServerImage(4, 4);
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(vekCreateCanvas(vekContextServerImage(), foreign), nullptr);
  vekKillServerImage(foreign);
  vekKillCanvas(rgb);
  vekActivate(memory);
}

TEST_F(VekwinTest, ToolkitCanvas) {
  EXPECT_EQ(KuxGetAttribute(element, "_VEK_CANVAS"), reinterpret_cast<const char*>(screen));
  KuxElement* unmapped = KuxCanvas(nullptr);
  EXPECT_EQ(vekCreateCanvas(vekContextKuxCanvas(), unmapped), nullptr);
  KuxDestroy(unmapped);
  vekActivate(screen);
  void* window = const_cast<char*>(KuxGetAttribute(element, "WID"));
  int w, h, cw, ch;
  vekGetCanvasSize(&w, &h, nullptr, nullptr);
  vekprobe::clientSize(window, &cw, &ch);
  EXPECT_EQ(w, cw);
  EXPECT_EQ(h, ch);
  vekActivate(memory);
  vekprobe::resizeWindow(window, 240, 120);
  vekActivate(screen);
  vekGetCanvasSize(&w, &h, nullptr, nullptr);
  vekprobe::clientSize(window, &cw, &ch);
  EXPECT_LT(cw, 241);
  EXPECT_EQ(w, cw);
  EXPECT_EQ(h, ch);
  vekActivate(memory);
}

TEST_F(VekwinTest, ImagePutsAndReads) {
  whiteCanvas();
  // 3 x 2 RGB one to one, read back through getImageRgb.
  const unsigned char r[6] = {10, 20, 30, 40, 50, 60}, g[6] = {1, 2, 3, 4, 5, 6},
                      b[6] = {100, 110, 120, 130, 140, 150}, opaque[6] = {255, 255, 255, 255, 255, 255},
                      clear[6] = {};
  vekPutImageRgb(3, 2, r, g, b, 10, 10, 0, 0);
  unsigned char rr[6], gg[6], bb[6];
  vekGetImageRgb(rr, gg, bb, 10, 10, 3, 2);
  EXPECT_EQ(std::memcmp(rr, r, 6), 0);
  EXPECT_EQ(std::memcmp(bb, b, 6), 0);
  vekGetImageRgb(rr, gg, bb, 11, 11, 1, 1);
  EXPECT_EQ(rr[0], 50);
  EXPECT_EQ(at(11, 11), 50u << 16 | 5 << 8 | 140);

  // RGBA: alpha 255 gives the RGB put's pixels, alpha 0 keeps the canvas.
  vekPutImageRgba(3, 2, r, g, b, opaque, 20, 10, 0, 0);
  vekPutImageRgba(3, 2, r, g, b, clear, 30, 10, 0, 0);
  for (int y = 10; y < 12; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(at(20 + x, y), at(10 + x, y));
      EXPECT_EQ(at(30 + x, y), kWhite);
    }

  // Scaled: 3 x 2 onto 6 x 4 repeats each pixel twice each way.
  vekPutImageRgb(3, 2, r, g, b, 40, 10, 6, 4);
  EXPECT_EQ(at(40, 10), at(10, 10));
  EXPECT_EQ(at(45, 13), at(12, 11));

  // Map put of an index plane.
  const unsigned char index[4] = {0, 5, 5, 0};
  std::vector<VekColor> colours(256, 0);
  colours[5] = 0x123456;
  vekPutImageMap(2, 2, index, colours.data(), 60, 10, 0, 0);
  EXPECT_EQ(at(61, 10), 0x123456u);
  EXPECT_EQ(at(60, 10), 0u);
  // Off the canvas: nothing drawn, no crash.
  vekPutImageRgb(3, 2, r, g, b, -50, -50, 0, 0);
  vekPutImageRgb(3, 2, r, g, b, W - 1, H + 1, 6, 4);
}

// ---- Cross-driver comparisons with ImageMagick -------------------------------

struct Picture {
  std::vector<unsigned char> r, g, b;
};

// The active canvas read back as planes (row 0 at the bottom).
Picture readBack() {
  Picture p{std::vector<unsigned char>(W * H), std::vector<unsigned char>(W * H),
            std::vector<unsigned char>(W * H)};
  vekGetImageRgb(p.r.data(), p.g.data(), p.b.data(), 0, 0, W, H);
  return p;
}

void writePpm(const Picture& p, const std::string& name) {
  std::ofstream out(name, std::ios::binary);
  out << "P6\n" << W << " " << H << "\n255\n";
  for (int y = H - 1; y >= 0; --y)
    for (int x = 0; x < W; ++x) {
      int i = y * W + x;
      out.put(static_cast<char>(p.r[i])).put(static_cast<char>(p.g[i])).put(static_cast<char>(p.b[i]));
    }
}

// ImageMagick's count of differing pixels, or -1 when it cannot tell.
long compareAe(const std::string& a, const std::string& b) {
  std::string cmd = "compare -metric AE " + a + " " + b + " null: 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return -1;
  double ae = -1;
  if (std::fscanf(pipe, "%lf", &ae) != 1) ae = -1;
  pclose(pipe);
  return static_cast<long>(ae);
}

// Differing pixels that lie more than one pixel from any edge of the
// software picture (where a pixel's 3 x 3 neighbourhood is all one colour).
int farFromOutline(const Picture& gdi, const Picture& soft) {
  auto colour = [](const Picture& p, int x, int y) {
    int i = y * W + x;
    return p.r[i] << 16 | p.g[i] << 8 | p.b[i];
  };
  int far = 0;
  for (int y = 1; y < H - 1; ++y)
    for (int x = 1; x < W - 1; ++x) {
      if (colour(gdi, x, y) == colour(soft, x, y)) continue;
      bool edge = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          edge |= colour(soft, x + dx, y + dy) != colour(soft, x, y);
      far += !edge;
    }
  return far;
}

class VekwinCrossDriver : public VekwinTest {
 protected:
  // Draws the scene on the server-image canvas and on an Image RGB canvas
  // with the same simulation bits; returns both pictures.
  std::pair<Picture, Picture> both(void (*scene)(), int simulate) {
    Picture pictures[2];
    VekCanvas rgb = vekCreateCanvasf(vekContextImageRgb(), "%dx%d", W, H);
    VekCanvas canvases[2] = {memory, rgb};
    for (int k = 0; k < 2; ++k) {
      vekActivate(canvases[k]);
      vekSimulate(simulate);
      vekWriteMode(VEK_WRITE_REPLACE);
      whiteCanvas();
      scene();
      pictures[k] = readBack();
    }
    vekKillCanvas(rgb);
    vekActivate(memory);
    return {pictures[0], pictures[1]};
  }
  long ae(const std::pair<Picture, Picture>& p, const char* name) {
    writePpm(p.first, std::string(name) + "_gdi.ppm");
    writePpm(p.second, std::string(name) + "_rgb.ppm");
    return compareAe(std::string(name) + "_gdi.ppm", std::string(name) + "_rgb.ppm");
  }
};

void boxesLinesAndPuts() {
  vekForeground(kRed);
  vekBox(10, 59, 10, 39);
  vekForeground(0x2040c0);
  vekLine(5, 80, 150, 80);
  vekLine(170, 5, 170, 140);
  vekRect(70, 120, 20, 60);
  unsigned char r[12], g[12], b[12];
  for (int i = 0; i < 12; ++i) {
    r[i] = static_cast<unsigned char>(20 * i);
    g[i] = 100;
    b[i] = static_cast<unsigned char>(255 - 20 * i);
  }
  vekPutImageRgb(4, 3, r, g, b, 20, 100, 0, 0);
  vekPutImageRgb(4, 3, r, g, b, 40, 100, 4, 3);  // scaled puts are GDI's own stretching
  VekServerImage* s = vekCreateServerImage(30, 20);
  vekGetServerImage(s, 5, 5);
  vekPutServerImage(s, 120, 110);
  vekKillServerImage(s);
}

void curvedAndClipped() {
  vekForeground(0x008000);
  vekLine(3, 3, 190, 120);
  vekBegin(VEK_POLY_FILL);
  for (auto [x, y] : {std::pair{20, 30}, {80, 10}, {60, 70}, {30, 55}}) vekVertex(x, y);
  vekEnd();
  vekForeground(0x800080);
  vekArc(120, 70, 60, 40, 20, 250);
  vekSector(150, 110, 50, 50, 30, 200);
  vekBegin(VEK_POLY_CLOSED_LINES);
  for (auto [x, y] : {std::pair{100, 10}, {190, 20}, {170, 50}}) vekVertex(x, y);
  vekEnd();
}

void markedAndClipped() {
  curvedAndClipped();
  vekForeground(0);
  vekMark(30, 120);
  vekMark(60, 130);
  vekClipArea(90, 160, 20, 100);
  vekClip(VEK_CLIP_AREA);
  vekForeground(0xc04000);
  vekBox(0, W - 1, 60, 70);
  vekLine(0, 0, W - 1, H - 1);
  vekClip(VEK_CLIP_OFF);
}

TEST_F(VekwinCrossDriver, BoxesAxisLinesAndPutsAreIdentical) {
  EXPECT_EQ(ae(both(boxesLinesAndPuts, 0), "puts"), 0);
}

TEST_F(VekwinCrossDriver, SimulatedPrimitivesAreIdentical) {
  int all = VEK_SIM_MARK | VEK_SIM_LINE | VEK_SIM_RECT | VEK_SIM_BOX | VEK_SIM_POLYGON |
            VEK_SIM_POLYLINE | VEK_SIM_ARC | VEK_SIM_SECTOR | VEK_SIM_CLIP_AREA | VEK_SIM_CLIP_POLYGON;
  EXPECT_EQ(ae(both(markedAndClipped, all), "simulated"), 0);
}

TEST_F(VekwinCrossDriver, GdiCurvesDifferOnlyAtTheOutline) {
  auto pictures = both(curvedAndClipped, 0);
  long differing = ae(pictures, "gdi_curves");
  int far = farFromOutline(pictures.first, pictures.second);
  std::printf("GDI against software: %ld pixels differ, %d more than 1 px from the outline\n",
              differing, far);
  EXPECT_GE(differing, 0);
  EXPECT_EQ(far, 0);
}

TEST_F(VekwinCrossDriver, DoubleBufferedPictureEqualsTheScreenshot) {
  whiteCanvas();
  markedAndClipped();
  boxesLinesAndPuts();
  Picture drawn = readBack();
  writePpm(drawn, "buffer.ppm");
  vekActivate(screen);
  vekPutServerImage(image, 0, 0);  // bottom-left of the window's client area
  vekFlush();
  vekprobe::pump();
  void* window = const_cast<char*>(KuxGetAttribute(element, "WID"));
  int x, y, cw, ch;
  vekprobe::clientOrigin(window, &x, &y);
  vekprobe::clientSize(window, &cw, &ch);
  std::string cmd = "import -window root -crop " + std::to_string(W) + "x" + std::to_string(H) +
                    "+" + std::to_string(x) + "+" + std::to_string(y + ch - H) +
                    " +repage shot.ppm";
  // Wine hands the window's pixels to X when it gets round to it: a busy
  // machine shows them late.
  long differing = -1;
  winewait::until("the screen to show the double buffer", [&] {
    differing = std::system(cmd.c_str()) == 0 ? compareAe("buffer.ppm", "shot.ppm") : -1;
    return differing == 0;
  });
  EXPECT_EQ(differing, 0);
  vekActivate(memory);
}

// The software text finds its faces in the registry's fonts folder: there,
// the typefaces' file names stand for the Liberation faces Wine's GDI uses.
class VekwinText : public VekwinCrossDriver {
 protected:
  void SetUp() override {
    VekwinCrossDriver::SetUp();
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    for (auto [name, face] : {std::pair{"arial.ttf", "Sans"}, {"times.ttf", "Serif"}, {"cour.ttf", "Mono"}})
      fs::create_symlink(std::string("/usr/share/fonts/truetype/liberation2/Liberation") + face +
                             "-Regular.ttf",
                         folder / name, ignored);
    const char value[] = "C:\\telvano text fonts";
    vekprobe::setFontsValue(value, sizeof value - 1);
  }
  void TearDown() override {
    vekprobe::setFontsValue("C:\\windows\\Fonts", 17);
    std::filesystem::remove_all(folder, ignored);
    VekwinCrossDriver::TearDown();
  }
  double glyphsIou(int face, int pixels);
  const std::filesystem::path folder =
      std::filesystem::path(std::getenv("WINEPREFIX")) / "drive_c" / "telvano text fonts";
  std::error_code ignored;
};

int textFace = VEK_FACE_HELVETICA, textPixels = 24;
const char* textSample = "Telvano 123";
void sampleText() {
  vekForeground(0);
  vekFont(textFace, VEK_STYLE_PLAIN, -textPixels);
  vekText(8, 60, textSample);
}

// Ink: darker than half way, black text on white.
bool ink(const Picture& p, std::size_t i) { return p.r[i] + p.g[i] + p.b[i] < 384; }

double inkIou(const Picture& a, const Picture& b) {
  long both = 0, either = 0;
  for (std::size_t i = 0; i < a.r.size(); ++i) {
    both += ink(a, i) && ink(b, i);
    either += ink(a, i) || ink(b, i);
  }
  return either ? static_cast<double>(both) / either : 0;
}

struct Box {
  int xmin = W, xmax = -1, ymin = H, ymax = -1;
};
Box inkBox(const Picture& p) {
  Box b;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (ink(p, static_cast<std::size_t>(y) * W + x)) {
        b.xmin = std::min(b.xmin, x), b.xmax = std::max(b.xmax, x);
        b.ymin = std::min(b.ymin, y), b.ymax = std::max(b.ymax, y);
      }
  return b;
}

TEST_F(VekwinText, RoutedTextIsTheSoftwareText) {
  EXPECT_EQ(ae(both(sampleText, VEK_SIM_TEXT), "routed_text"), 0);
}

// Each glyph of a sample alone, in GDI and in software: the mean ink IoU at
// the face and size (printed), and each glyph's ink within the same box,
// within two pixels (monochrome hinting widens a few glyphs by two).
double VekwinText::glyphsIou(int face, int pixels) {
  textFace = face, textPixels = pixels;
  double sum = 0;
  const std::string glyphs = "TelvanoWijqgy123!";
  for (char c : glyphs) {
    SCOPED_TRACE(std::string("face ") + std::to_string(face) + " at " + std::to_string(pixels) +
                 " px, glyph " + c);
    char one[2] = {c, 0};
    textSample = one;
    auto pictures = both(sampleText, 0);
    sum += inkIou(pictures.first, pictures.second);
    Box gdi = inkBox(pictures.first), soft = inkBox(pictures.second);
    EXPECT_NEAR(gdi.xmin, soft.xmin, 2);
    EXPECT_NEAR(gdi.xmax, soft.xmax, 2);
    EXPECT_NEAR(gdi.ymin, soft.ymin, 2);
    EXPECT_NEAR(gdi.ymax, soft.ymax, 2);
  }
  textSample = "Telvano 123";
  double mean = sum / static_cast<double>(glyphs.size());
  std::printf("face %d at %d px: mean glyph ink IoU of GDI and software text %.2f\n", face, pixels, mean);
  return mean;
}

// With font smoothing on, GDI's text is antialiased and hinted for grey
// levels, the software text is FreeType's monochrome rendering: stems differ
// by a pixel, so their ink overlaps only in part; the glyphs' boxes agree.
TEST_F(VekwinText, GdiGlyphsCoverTheSoftwareGlyphsBoxes) {
  for (int face : {VEK_FACE_HELVETICA, VEK_FACE_TIMES, VEK_FACE_COURIER})
    for (int pixels : {20, 32}) glyphsIou(face, pixels);
}

// With smoothing off (its own test run, whose fontconfig turns antialiasing
// off before Wine reads it), GDI draws the same monochrome glyphs.
class VekwinMonochromeText : public VekwinText {
 protected:
  void SetUp() override {
    const char* config = std::getenv("FONTCONFIG_FILE");
    if (!config || !std::strstr(config, "monochrome")) GTEST_SKIP() << "runs with the monochrome fontconfig";
    VekwinText::SetUp();
  }
};

TEST_F(VekwinMonochromeText, GdiGlyphsAreTheSoftwareGlyphs) {
  for (int face : {VEK_FACE_HELVETICA, VEK_FACE_TIMES, VEK_FACE_COURIER})
    for (int pixels : {12, 20, 32}) EXPECT_GE(glyphsIou(face, pixels), 0.9);
  EXPECT_EQ(ae(both(sampleText, 0), "monochrome_text"), 0);
}

TEST_F(VekwinTest, TextMetricsMatchFreeType) {
  // FreeType (through PIL) on the Liberation files Wine gives for the faces.
  // GDI advances by whole pixels: the extent is the sum of rounded advances.
  // Below about 16 pixels the hinter widens glyphs, so those sizes differ.
  const char* dir = "/usr/share/fonts/truetype/liberation2/";
  const char* sample = "Telvano 123 Wij";
  const struct {
    int typeface;
    const char* file;
  } faces[] = {{VEK_FACE_HELVETICA, "LiberationSans-Regular.ttf"},
               {VEK_FACE_TIMES, "LiberationSerif-Regular.ttf"},
               {VEK_FACE_COURIER, "LiberationMono-Regular.ttf"}};
  for (const auto& f : faces)
    for (int pixels : {20, 32}) {
      SCOPED_TRACE(std::string(f.file) + " " + std::to_string(pixels));
      std::string cmd = std::string("/usr/bin/python3 -c \"import sys; from PIL import ImageFont; ") +
                        "t = ImageFont.truetype(sys.argv[1], int(sys.argv[2])); a, d = t.getmetrics(); " +
                        "print(a, d, sum(round(t.getlength(c)) for c in sys.argv[3]))\" " + dir + f.file + " " +
                        std::to_string(pixels) + " '" + sample + "' 2>/dev/null";
      FILE* pipe = popen(cmd.c_str(), "r");
      ASSERT_NE(pipe, nullptr);
      int ascent = 0, descent = 0;
      double width = 0;
      int read = std::fscanf(pipe, "%d %d %lf", &ascent, &descent, &width);
      pclose(pipe);
      if (read != 3) GTEST_SKIP() << "no PIL or no Liberation fonts";
      vekFont(f.typeface, VEK_STYLE_PLAIN, -pixels);
      int gdiAscent, gdiDescent, gdiWidth;
      vekFontMetrics(nullptr, nullptr, &gdiAscent, &gdiDescent);
      vekTextSize(sample, &gdiWidth, nullptr);
      EXPECT_NEAR(gdiAscent, ascent, 1);
      EXPECT_NEAR(gdiDescent, descent, 1);
      EXPECT_NEAR(gdiWidth, width, 1.0);
    }
}

}  // namespace
