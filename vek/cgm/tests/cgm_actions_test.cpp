// Element actions through the recording driver: the mapping, attribute
// conversions and alignment table, polygon-set edges, cell-array
// orientations, GDP styles, and the angles and point counts of curves.
#include <cmath>

#include "cgm_play_support.h"

namespace {

using Lines = std::vector<std::string>;

// Plays clear-text elements inside a picture whose VDC extent is `extent`
// into 0..100 x 0..100 of the recording driver; the lines of the given slots.
Lines playText(const std::string& elements, std::initializer_list<const char*> slots,
               const std::string& extent = "(0,0) (100,100)")
{
    RecordingCanvas canvas;
    const std::string file = fileWith("BEGMF 'm'; BEGPIC 'p'; VDCEXT " + extent + "; BEGPICBODY;\n" + elements + "\nENDMF;", ".txt");
    EXPECT_EQ(play(file), 0) << elements;
    return vekTestLogOf(slots);
}

class CgmActions : public ::testing::Test {
 protected:
    void SetUp() override { clearCallbacks(); }
};

TEST_F(CgmActions, ExtentIsFittedToTheTargetAspect)
{
    // (0,0)-(200,100) into 100 x 100: the extent becomes (0,-50)-(200,150) at scale 0.5.
    for (const char* extent : {"(0,0) (200,100)", "(200,100) (0,0)"}) {
        const Lines l = playText("LINE (200,100) (0,-50);", {"poly", "clipArea", "clip"}, extent);
        EXPECT_EQ(l, (Lines{"clip 1", "clipArea 0 100 0 100", "clip 0", "poly 1 2: 100,75 0,0"})) << extent;
    }
    EXPECT_EQ(cgmState().map.fittedExtent.ymin, -50);
    EXPECT_EQ(cgmState().map.scaleX, 0.5);
    EXPECT_EQ(cgmVdcToCanvasY(150), 100);
    EXPECT_DOUBLE_EQ(cgmCanvasToVdcX(50), 100);
}

TEST_F(CgmActions, AttributeConversions)
{
    struct Case {
        const char* elements;
        const char* slot;
        Lines expected;
    } cases[] = {
        {"MARKERTYPE 1; MARKER (1,1); MARKERTYPE 2; MARKER (1,1); MARKERTYPE 3; MARKER (1,1); MARKERTYPE 5; "
         "MARKER (1,1); MARKERTYPE 6; MARKER (1,1);",
         "markType", {"markType 0", "markType 1", "markType 3"}},
        {"MARKERSIZE 5.0; MARKER (1,1); MARKERSIZE 1.0; MARKER (1,1);", "markSize", {"markSize 2", "markSize 0"}},
        {"LINETYPE 2; LINE (0,0) (1,1); LINETYPE 5; LINE (0,0) (1,1); LINETYPE 9; LINE (0,0) (1,1);", "lineStyle",
         {"lineStyle 1", "lineStyle 4"}},
        {"INTSTYLE hatch; HATCHINDEX 1; RECT (0,0) (1,1); HATCHINDEX 6; RECT (0,0) (1,1); HATCHINDEX 9; RECT (0,0) (1,1);",
         "hatch", {"hatch 0", "hatch 5", "hatch 8"}},
        // A character height of 10 VDC at scale 1 on 3.78 pixels a millimetre: 7 points.
        {"CHARHEIGHT 10;", "font", {"font 0 0 7"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playText(c.elements, {c.slot}), c.expected) << c.elements;
}

TEST_F(CgmActions, TextAlignmentTable)
{
    const char* horizontal[] = {"normhoriz", "left", "ctr", "right", "conthoriz"};
    const char* vertical[] = {"normvert", "top", "cap", "half", "base", "bottom", "contvert"};
    // Rows by horizontal alignment, columns by vertical; -1 leaves it unchanged.
    const int expected[5][7] = {
        {VEK_ALIGN_CENTER, VEK_ALIGN_NORTH, VEK_ALIGN_NORTH, VEK_ALIGN_CENTER, VEK_ALIGN_SOUTH, VEK_ALIGN_SOUTH, -1},
        {VEK_ALIGN_WEST, VEK_ALIGN_NORTH_WEST, VEK_ALIGN_NORTH_WEST, VEK_ALIGN_WEST, VEK_ALIGN_SOUTH_WEST, VEK_ALIGN_SOUTH_WEST, -1},
        {VEK_ALIGN_CENTER, VEK_ALIGN_NORTH, VEK_ALIGN_NORTH, VEK_ALIGN_CENTER, VEK_ALIGN_SOUTH, VEK_ALIGN_SOUTH, -1},
        {VEK_ALIGN_EAST, VEK_ALIGN_NORTH_EAST, VEK_ALIGN_NORTH_EAST, VEK_ALIGN_EAST, VEK_ALIGN_SOUTH_EAST, VEK_ALIGN_SOUTH_EAST, -1},
        {-1, -1, -1, -1, -1, -1, -1},
    };
    for (int h = 0; h < 5; ++h)
        for (int v = 0; v < 7; ++v) {
            const Lines l = playText(std::string("TEXTALIGN ") + horizontal[h] + " " + vertical[v] + " 0.0 0.0;", {"textAlignment"});
            // The canvas starts at base left (9), which no CGM alignment gives.
            EXPECT_EQ(l, expected[h][v] < 0 ? Lines{} : Lines{"textAlignment " + std::to_string(expected[h][v])})
                << horizontal[h] << " " << vertical[v];
        }
}

TEST_F(CgmActions, PolygonsAndPolygonSetEdges)
{
    struct Case {
        const char* elements;
        Lines expected;
    } cases[] = {
        {"EDGEVIS on; POLYGONSET (0,0) vis (10,0) vis (10,10) closevis;", {"poly 2 3: 0,0 10,0 10,10"}},
        {"EDGEVIS on; POLYGONSET (0,0) vis (10,0) invis (20,0) vis (20,10) vis (30,10) closevis;",
         {"poly 1 2: 0,0 10,0", "poly 2 3: 20,0 20,10 30,10"}},
        // The fill joins the sub-polygons at their first vertices.
        {"INTSTYLE solid; POLYGONSET (0,0) vis (10,0) vis (10,10) closeinvis (20,20) vis (30,20) vis (30,30) closevis;",
         {"poly 0 8: 0,0 10,0 10,10 0,0 20,20 30,20 30,30 20,20"}},
        {"EDGEVIS on; INCRPOLYGONSET (0,0) vis (10,0) vis (0,10) closevis;", {"poly 2 3: 0,0 10,0 10,10"}},
        // Hollow with invisible edges draws nothing; the incremental polygon draws its outline.
        {"POLYGON (0,0) (10,0) (10,10); INCRPOLYGON (0,0) (10,0) (0,10);", {"poly 2 3: 0,0 10,0 10,10"}},
        {"DISJTLINE (0,0) (1,1) (2,2) (3,3) (4,4); DISJTLINE (0,0);", {"line 0 0 1 1", "line 2 2 3 3"}},
        {"RECT (10,10) (0,0);", {"poly 2 4: 10,10 0,10 0,0 10,0"}},
        // Outside the visible limits nothing is drawn.
        {"LINE (200,200) (300,300); RECT (-50,-50) (-10,-10);", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(playText(c.elements, {"poly", "line"}), c.expected) << c.elements;
    }
}

TEST_F(CgmActions, CellArrayOrientations)
{
    // Cells 1 2 3 / 4 5 6 as grey levels 10..60; where each lands on a 101 x 101 canvas.
    struct Case {
        const char* pqr;
        int x, y;       // the canvas pixel of cell (row 0, column 0)
        int x2, y2;     // of cell (row 1, column 2)
    } cases[] = {
        {"(0,0) (30,20) (30,0)", 5, 5, 25, 15},     // rows along x, Q above: as it is
        {"(0,20) (30,0) (30,20)", 5, 15, 25, 5},    // Q below: flipped vertically
        {"(30,0) (0,20) (0,0)", 25, 5, 5, 15},      // R left of P: flipped horizontally
        {"(0,0) (20,30) (0,30)", 5, 5, 15, 25},     // rows along y: transposed
        {"(20,30) (0,0) (20,0)", 15, 25, 5, 5},     // transposed and turned
    };
    for (const Case& c : cases) {
        RgbCanvas canvas(101, 101);
        const std::string file = fileWith(std::string("BEGMF 'm'; BEGPIC 'p'; VDCEXT (0,0) (100,100); BEGPICBODY;"
                                                      "COLRMODE direct; CELLARRAY ") +
                                              c.pqr + " 3 2 8 (10 10 10 20 20 20 30 30 30) (40 40 40 50 50 50 60 60 60); ENDMF;",
                                          ".txt");
        EXPECT_EQ(play(file), 0);
        EXPECT_EQ(canvas.at(c.x, c.y), 0x0a0a0au) << c.pqr;
        EXPECT_EQ(canvas.at(c.x2, c.y2), 0x3c3c3cu) << c.pqr;
    }
}

TEST_F(CgmActions, GdpStyles)
{
    // Origin (0,10), sample step 10, amplitude 1, trace step 20; gain 1; band -50..50;
    // format 3 (full scale 127): samples 127 give amplitude 1.
    auto params = [](int mode, const char* amplitude = "1") {
        return std::string("GDP -4 0 10 0 10 ") + amplitude + " 0 20 0, '1 1 1 0 50 -50 " + std::to_string(mode) +
               " 3 3 0 5 0 0 0 0';";
    };
    struct Case {
        std::string elements;
        Lines expected;
    } cases[] = {
        {params(1) + "GDP -5, '0 3175 0';", {"poly 1 3: 0,10 25,20 0,30"}},
        // Beyond the band the line runs along its edge between the crossings.
        {params(1) + "GDP -5, '0 12700 0';", {"poly 1 4: 0,10 50,15 50,25 0,30"}},
        // A sample on the band's level adds no vertex.
        {params(1) + "GDP -5, '6350 0 0';", {"poly 1 2: 0,20 0,30"}},
        // The amplitude's sign is dropped: 127 at amplitude -2 lies 2 to the right.
        {params(1, "-2") + "GDP -5, '127 127 127';", {"poly 1 3: 2,10 2,20 2,30"}},
        // The third record's base line is two trace steps along.
        {params(1) + "GDP -5, '0 0 0'; GDP -5, '0 0 0'; GDP -5, '0 0 0';",
         {"poly 1 3: 0,10 0,20 0,30", "poly 1 3: 20,10 20,20 20,30", "poly 1 3: 40,10 40,20 40,30"}},
        {params(0) + "GDP -5, '127 127 127';", {}},
        // Mode 3: positive areas first, then the line.
        {params(3) + "GDP -5, '-127 1270 -127';",
         {"poly 0 3: 0,11 10,20 0,20", "poly 0 3: 0,20 10,20 0,29", "poly 1 3: -1,10 10,20 -1,30"}},
        // Mode 6 draws the same areas twice.
        {params(6) + "GDP -5, '-127 1270 -127';",
         {"poly 0 3: 0,11 10,20 0,20", "poly 0 3: 0,20 10,20 0,29", "poly 0 3: 0,11 10,20 0,20", "poly 0 3: 0,20 10,20 0,29"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playText(c.elements, {"poly"}), c.expected) << c.elements;
    // Colour bars: index 300 is beyond the table and draws in entry 1.
    const Lines bars = playText("COLRTABLE 2 255 0 0;" + params(8) + "GDP -5, '0 2 0 300 0 2';", {"poly", "foreground"});
    EXPECT_EQ(bars, (Lines{"foreground ff0000", "poly 0 4: 0,10 0,20 5,20 5,10", "foreground 000000",
                           "poly 0 4: 0,20 0,30 5,30 5,20", "foreground ff0000", "poly 0 4: 0,30 0,40 5,40 5,30"}));
}

TEST_F(CgmActions, CurveAnglesAndPointCounts)
{
    EXPECT_NEAR(cgmPointAngle(0, 0, 0, -1), kCgmFullTurn - M_PI / 2, 1e-12);
    EXPECT_EQ(cgmPointAngle(3, 3, 3, 3), 0);
    double cx = 9, cy = 9;
    EXPECT_TRUE(cgmCircleFrom3Points({1, 0}, {0, 1}, {-1, 0}, &cx, &cy));
    EXPECT_NEAR(cx, 0, 1e-12);
    EXPECT_NEAR(cy, 0, 1e-12);
    EXPECT_FALSE(cgmCircleFrom3Points({0, 0}, {1, 1}, {2, 2}, &cx, &cy));
    struct Case {
        const char* elements;
        std::size_t polys, lines;  // how many, and the vertices of the first poly
        std::size_t vertices;
    } cases[] = {
        // A full circle is 34 points whatever its radius; a hollow one an outline in the fill colour.
        {"CIRCLE (50,50) 40;", 1, 0, 34},
        {"CIRCLE (50,50) 2;", 1, 0, 34},
        {"INTSTYLE empty; CIRCLE (50,50) 40;", 0, 0, 0},
        // Its edge: 33 lines between the points and the chord back to the first.
        {"INTSTYLE empty; EDGEVIS on; CIRCLE (50,50) 40;", 0, 34, 0},
        // Upper half from 0 to pi: 17 points, 16 lines.
        {"ARC3PT (60,50) (50,60) (40,50);", 0, 16, 0},
        {"INTSTYLE solid; ARC3PTCLOSE (60,50) (50,60) (40,50) pie;", 1, 0, 18},
        {"INTSTYLE solid; ARC3PTCLOSE (60,50) (50,60) (40,50) chord;", 1, 0, 17},
        {"ELLIPSE (50,50) (80,50) (50,60);", 1, 0, 65},
        {"ELLIPARC (50,50) (80,50) (50,60) 1 0 0 1;", 0, 64, 0},
        {"INTSTYLE solid; ELLIPARCCLOSE (50,50) (80,50) (50,60) 1 0 0 1 pie;", 1, 0, 66},
        // Entirely left of the visible limits: no canvas call at all.
        {"CIRCLE (-500,50) 40;", 0, 0, 0},
    };
    // Lines of no length reach the driver as pixels.
    for (const Case& c : cases) {
        const Lines l = playText(c.elements, {"poly", "line", "pixel"});
        std::size_t polys = 0, lines = 0;
        std::string first;
        for (const std::string& s : l) {
            if (s.starts_with("poly")) {
                if (!polys++)
                    first = s;
            } else {
                ++lines;
            }
        }
        EXPECT_EQ(polys, c.polys) << c.elements;
        EXPECT_EQ(lines, c.lines) << c.elements;
        if (c.vertices) {
            EXPECT_TRUE(first.starts_with("poly 0 " + std::to_string(c.vertices) + ":") ||
                        first.starts_with("poly 2 " + std::to_string(c.vertices) + ":"))
                << c.elements << ": " << first;
        }
    }
    // The arc through (1,0), (0,-1), (-1,0) runs through the lower half.
    const Lines lower = playText("ARC3PT (60,50) (50,40) (40,50);", {"line"});
    ASSERT_FALSE(lower.empty());
    EXPECT_EQ(lower.front(), "line 40 50 40 48");
    // The centre arc from (0,-1) to (0,1) runs through (1,0).
    const Lines centre = playText("ARCCTR (50,50) 0 -1 0 1 10;", {"line"});
    ASSERT_EQ(centre.size(), 16u);
    EXPECT_EQ(centre.front(), "line 50 40 52 40");
}

}  // namespace
