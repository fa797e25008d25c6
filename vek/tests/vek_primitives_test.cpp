// Pixel primitives through the recording driver: coordinate conversion,
// argument checks, polygons and their vertex buffers, clip operations.
#include <gtest/gtest.h>

#include "vek_test_driver.h"

namespace {

// The fixture's canvas is 100 pixels high, as the y flips below show. reopen recreates it with the
// given invertY flag, and drawn returns the log and empties it.
struct Primitives : ::testing::Test {
  VekTestDriverConfig config;
  VekCanvas canvas = nullptr;
  void open() {
    canvas = vekCreateCanvas(vekTestContext(), &config);
    vekActivate(canvas);
    vekTestLog().clear();
  }
  void SetUp() override { open(); }
  void TearDown() override {
    vekKillCanvas(canvas);
    vekTestLog().clear();
  }
  void reopen(int invertY) {
    vekKillCanvas(canvas);
    config.invertY = invertY;
    open();
  }
  std::string drawn() {
    std::string s = vekTestLogText();
    vekTestLog().clear();
    return s;
  }
};

}  // namespace

// Each case reopens the canvas, sets an origin and compares the driver calls sent. On an inverted
// canvas y becomes 99 - (y + origin y): with origin (10, 5), point (0, 0) is sent as (10, 94).
TEST_F(Primitives, ConversionTable) {
  struct Case {
    int invertY, ox, oy;
    void (*draw)();
    const char* expected;
  };
  // A zero-length line and a mark of size 1 become one black pixel. Equal angles or a zero radius
  // send nothing. An end below the start is raised by 360 (90 to 450), and a start of -450 is
  // brought up to -90. Hollow sectors and boxes become an arc and a rectangle. Empty text sends
  // nothing, an inverted scroll negates dy, and a zero scroll sends nothing.
  const Case cases[] = {
      {0, 0, 0, [] { vekPixel(0, 0, 5); }, "pixel 0 0 000005"},
      {1, 0, 0, [] { vekPixel(0, 0, 5); }, "pixel 0 99 000005"},
      {1, 10, 5, [] { vekPixel(0, 0, 5); }, "pixel 10 94 000005"},
      {0, 0, 0, [] { vekRect(10, 2, 8, 3); }, "rect 10 2 8 3"},
      {1, 0, 0, [] { vekRect(0, 9, 0, 9); }, "rect 0 9 90 99"},
      {1, 0, 0, [] { vekBox(0, 9, 0, 9); }, "box 0 9 90 99"},
      {0, 0, 0, [] { vekLine(3, 4, 3, 4); }, "pixel 3 4 000000"},
      {0, 0, 0, [] { vekLine(1, 2, 3, 4); }, "line 1 2 3 4"},
      {0, 0, 0, [] { vekMarkSize(1); vekMark(3, 4); }, "markSize 1; pixel 3 4 000000"},
      {0, 0, 0, [] { vekMark(3, 4); }, "mark 3 4"},
      {0, 0, 0, [] { vekArc(5, 5, 10, 10, 0, 360); }, "arc 5 5 10 10 0 360"},
      {0, 0, 0, [] { vekArc(5, 5, 10, 10, 90, 90); }, ""},
      {0, 0, 0, [] { vekArc(5, 5, 0, 10, 0, 90); }, ""},
      {0, 0, 0, [] { vekArc(5, 5, 10, 10, 270, 90); }, "arc 5 5 10 10 270 450"},
      {0, 0, 0, [] { vekArc(5, 5, 10, 10, -450, 30); }, "arc 5 5 10 10 -90 30"},
      {0, 0, 0, [] { vekSector(5, 5, 10, 10, 0, 90); }, "sector 5 5 10 10 0 90"},
      {0, 0, 0, [] { vekInteriorStyle(VEK_INTERIOR_HOLLOW); vekSector(5, 5, 10, 10, 0, 90); },
       "arc 5 5 10 10 0 90"},
      {0, 0, 0, [] { vekInteriorStyle(VEK_INTERIOR_HOLLOW); vekBox(1, 2, 3, 4); }, "rect 1 2 3 4"},
      {0, 0, 0, [] { vekText(1, 2, ""); }, ""},
      {0, 0, 0, [] { vekText(1, 2, "hi"); }, "text 1 2 hi"},
      {1, 0, 0, [] { vekScrollArea(0, 9, 0, 9, 2, 3); }, "scrollArea 0 9 90 99 2 -3"},
      {0, 0, 0, [] { vekScrollArea(0, 9, 0, 9, 0, 0); }, ""},
  };
  for (const Case& c : cases) {
    reopen(c.invertY);
    vekOrigin(c.ox, c.oy);
    c.draw();
    std::string log = drawn();
    // Drop the pixel-mode notice; it is checked elsewhere.
    if (log.rfind("coordinateModeChanged 0; ", 0) == 0) log = log.substr(25);
    EXPECT_EQ(log, c.expected);
    // Restores the solid interior that the hollow cases change.
    vekInteriorStyle(VEK_INTERIOR_SOLID);
  }
}

TEST_F(Primitives, InvertYOfMousePositions) {
  reopen(1);
  int y = 0;
  vekInvertY(&y);
  // vekInvertY flips a y in place, 0 becoming 99 on the inverted canvas.
  EXPECT_EQ(y, 99);
  vekOrigin(0, 5);
  y = 0;
  vekInvertYPoint(123, &y);
  EXPECT_EQ(y, 89);
  reopen(0);
  y = 7;
  vekInvertY(&y);
  // On a canvas that is not inverted the value is left as it is.
  EXPECT_EQ(y, 7);
}

TEST_F(Primitives, PolygonsTooShortAreDiscarded) {
  struct Case {
    int mode, vertices;
    bool drawn;
  };
  // Open lines are drawn from 2 vertices; two vertices are not enough for closed lines, fills or
  // clip polygons, and a fill is drawn from 3.
  const Case cases[] = {{VEK_POLY_OPEN_LINES, 1, false}, {VEK_POLY_OPEN_LINES, 2, true},
                        {VEK_POLY_CLOSED_LINES, 2, false}, {VEK_POLY_FILL, 2, false},
                        {VEK_POLY_FILL, 3, true},          {VEK_POLY_CLIP, 2, false}};
  for (const Case& c : cases) {
    vekBegin(c.mode);
    for (int i = 0; i < c.vertices; ++i) vekVertex(i, 2 * i);
    vekEnd();
    EXPECT_EQ(vekTestLogOf({"poly"}).size(), c.drawn ? 1u : 0u) << c.mode << " " << c.vertices;
    vekTestLog().clear();
  }
}

TEST_F(Primitives, HollowFillBecomesClosedOutline) {
  vekInteriorStyle(VEK_INTERIOR_HOLLOW);
  vekBegin(VEK_POLY_FILL);
  vekVertex(0, 0), vekVertex(5, 0), vekVertex(5, 5);
  vekEnd();
  // The hollow fill reaches the driver as mode 2, the mode used here for closed lines, with the
  // same three points.
  EXPECT_EQ(vekTestLogOf({"poly"}), std::vector<std::string>{"poly 2 3: 0,0 5,0 5,5"});
}

// A driver that appends the closing point in place, as the Windows one does:
// under the address sanitizer a buffer without room for it is caught.
namespace {
// Writes one point past the last vertex, so the buffer it is handed must hold count + 1 points.
void closingPoly(int, int* points, int count) {
  points[2 * count] = points[0];
  points[2 * count + 1] = points[1];
}
}  // namespace

TEST_F(Primitives, VertexBuffersHaveRoomForTheClosingPoint) {
  (*canvas)->ops.poly = closingPoly;
  // The counts sit just below, on and above 100 and 200 to cover each step of buffer growth.
  for (int count : {99, 100, 101, 200, 250}) {
    vekBegin(VEK_POLY_CLOSED_LINES);
    for (int i = 0; i < count; ++i) vekVertex(i, i);
    vekEnd();
    EXPECT_GE((*canvas)->polyCapacity, count) << count;
  }
  // The stored clip polygon sent again by vekSimulate.
  for (int count : {100, 200}) {
    vekBegin(VEK_POLY_CLIP);
    for (int i = 0; i < count; ++i) vekVertex(i, i * i % 13);
    vekEnd();
    // Simulation and a save-and-restore make the library send its stored clip polygon again
    // through the same driver entry.
    vekSimulate(0);
    VekSavedState* saved = vekSaveState();
    vekRestoreState(saved);
  }
}

TEST_F(Primitives, WideVertexPolygonIsDrawnWhole) {
  vekBegin(VEK_POLY_OPEN_LINES);
  for (int i = 0; i < 250; ++i) vekVertex(i, 0);
  vekEnd();
  // 250 vertices push the capacity from its start through two enlargements to 300, and all of them
  // go out in one call in mode 1.
  EXPECT_EQ((*canvas)->polyCapacity, 300);  // grew twice
  std::vector<std::string> polys = vekTestLogOf({"poly"});
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0].substr(0, 10), "poly 1 250");
}

TEST_F(Primitives, ClipPolygonAndClipModes) {
  // Polygon clipping is refused while no clip polygon exists; vekClip returns the previous mode,
  // which stays off.
  EXPECT_EQ(vekClip(VEK_CLIP_POLYGON), VEK_CLIP_OFF);  // refused: no polygon
  EXPECT_EQ(vekClip(VEK_QUERY), VEK_CLIP_OFF);
  vekBegin(VEK_POLY_CLIP);
  for (int i = 0; i < 200; ++i) vekVertex(i, i % 3);
  vekEnd();
  int n = 0;
  // The 200-point polygon is stored, and its count is still reported, but the points themselves
  // are not handed out.
  EXPECT_EQ(vekGetClipPoly(&n), nullptr);  // 200 points: too many to hand out
  EXPECT_EQ(n, 200);
  vekBegin(VEK_POLY_CLIP);
  vekVertex(1, 2), vekVertex(3, 4), vekVertex(5, 6);
  vekEnd();
  const int* p = vekGetClipPoly(&n);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(n, 3);
  // Points come back as x, y pairs, so p[4] is the third x.
  EXPECT_EQ(p[4], 5);
  vekTestLog().clear();
  EXPECT_EQ(vekClip(VEK_CLIP_POLYGON), VEK_CLIP_OFF);
  EXPECT_EQ(vekClip(VEK_QUERY), VEK_CLIP_POLYGON);
  // The switch returns the old mode, off, and sends "clip 2" to the driver; a query then reports
  // polygon clipping.
  EXPECT_EQ(vekTestLogText(), "clip 2");
}

TEST_F(Primitives, ClipPolygonReadBackOnInvertedCanvas) {
  reopen(1);
  vekOrigin(2, 3);
  vekBegin(VEK_POLY_CLIP);
  vekVertex(1, 2), vekVertex(3, 4), vekVertex(5, 6);
  vekEnd();
  // With origin (2, 3) on the inverted canvas, vertex (1, 2) is sent as (3, 99 - 5) = (3, 94).
  EXPECT_EQ(vekTestLogOf({"poly"}), std::vector<std::string>{"poly 3 3: 3,94 5,92 7,90"});
  const int* p = vekGetClipPoly(nullptr);
  // Reading back gives the points as they were given, not the device values sent to the driver.
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 2);
  EXPECT_EQ(p[5], 6);
}

TEST_F(Primitives, ClipAreaStoredInDevicePixelsAndReadBack) {
  reopen(1);
  vekOrigin(5, 0);
  vekClipArea(0, 9, 0, 9);
  // Origin x 5 shifts the columns to 5..14 and inversion maps rows 0..9 to 90..99.
  EXPECT_EQ(drawn(), "clipArea 5 14 90 99");
  vekClipArea(0, 9, 0, 9);  // unchanged: nothing sent
  EXPECT_EQ(drawn(), "");
  int x0, x1, y0, y1;
  // The read-back returns the current mode, still off, and the area as given before conversion.
  EXPECT_EQ(vekGetClipArea(&x0, &x1, &y0, &y1), VEK_CLIP_OFF);
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(x1, 9);
  EXPECT_EQ(y0, 0);
  EXPECT_EQ(y1, 9);
  vekClipArea(3, 2, 0, 0);  // corners reversed still a box
  // The x values are sent shifted by the origin (3 + 5 = 8, 2 + 5 = 7) in the order given, and row
  // 0 becomes 99.
  EXPECT_EQ(drawn(), "clipArea 8 7 99 99");
}

TEST_F(Primitives, UnitsAndColours) {
  int px, py;
  vekMmToPixel(10, 20, &px, &py);
  // At 3.78 pixels per millimetre, 10 mm is 37.8 and 20 mm is 75.6 pixels; both round down, to 37
  // and 75.
  EXPECT_EQ(px, 37);
  EXPECT_EQ(py, 75);
  vekMmToPixel(1e300, -1e300, &px, &py);  // saturates
  EXPECT_EQ(px, INT32_MAX);
  EXPECT_EQ(py, INT32_MIN);
  double mx, my;
  vekPixelToMm(378, 0, &mx, &my);
  EXPECT_DOUBLE_EQ(mx, 100.0);
  EXPECT_EQ(vekEncodeColor(1, 2, 3), 0x010203u);
  unsigned char r, g, b;
  vekDecodeColor(0xff102030, &r, &g, &b);
  EXPECT_EQ(r, 0x10);
  EXPECT_EQ(b, 0x30);
  // The top byte holds 255 minus alpha: a zero top byte decodes as full alpha 255, and alpha 55 is
  // stored as 0xc8 (200).
  EXPECT_EQ(vekDecodeAlpha(0x00123456), 255);
  EXPECT_EQ(vekEncodeAlpha(0x00123456, 55), 0xc8123456u);
  vekPalette(4, nullptr, 1);  // 24 bits: not sent
  EXPECT_EQ(drawn(), "");
}

TEST_F(Primitives, TextBox) {
  // The test driver's text is 6 pixels a character, 12 high, ascent 9.
  struct Case {
    int alignment;
    double orientation;
    int xmin, xmax, ymin, ymax;
  };
  const Case cases[] = {
      {VEK_ALIGN_BASE_LEFT, 0, 100, 129, 97, 108},   // w 30, h 12, d = 6 - 3
      {VEK_ALIGN_CENTER, 0, 85, 114, 94, 105},
      {VEK_ALIGN_NORTH, 0, 85, 114, 88, 99},
      {VEK_ALIGN_SOUTH_WEST, 0, 100, 129, 100, 111},
      {VEK_ALIGN_CENTER, 90, 94, 105, 85, 114},       // about h wide and w high
  };
  // The box is inclusive, so a text 30 pixels wide spans xmin to xmin + 29; a centred box starts
  // 15 pixels left of x.
  for (const Case& c : cases) {
    vekTextAlignment(c.alignment);
    vekTextOrientation(c.orientation);
    int x0, x1, y0, y1;
    vekTextBox(100, 100, "abcde", &x0, &x1, &y0, &y1);
    EXPECT_EQ(x0, c.xmin) << c.alignment << " " << c.orientation;
    EXPECT_EQ(x1, c.xmax) << c.alignment << " " << c.orientation;
    EXPECT_EQ(y0, c.ymin) << c.alignment << " " << c.orientation;
    EXPECT_EQ(y1, c.ymax) << c.alignment << " " << c.orientation;
  }
}
