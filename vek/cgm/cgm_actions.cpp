// Element actions: VDC to canvas mapping, attribute conversions and the
// primitives other than curves and GDPs, drawn on the active canvas.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vek/cgm/cgm_play.h"

namespace {

// Shorthands for the shared play state. The mapping, the colour settings and the current
// attributes are all read from it, so the results depend on what earlier elements set.
CgmPlayState& st() { return cgmState(); }
CgmAttributes& at() { return cgmState().attributes; }

// NaN becomes 0 and every other value is clamped to plus or minus kCgmPixelLimit before the cast,
// so the int conversion always gets a value in range.
int clampPixel(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, -double(kCgmPixelLimit), double(kCgmPixelLimit)));
}

// In metric mode the scale is the canvas's pixels per mm times metricScale. Otherwise it is the
// fitted scale that vdcext_act stored.
double mapScaleX() { return st().map.useMetric ? st().map.pixelsPerMmX * st().map.metricScale : st().map.scaleX; }
double mapScaleY() { return st().map.useMetric ? st().map.pixelsPerMmY * st().map.metricScale : st().map.scaleY; }

// Reads p[0] before the loop, so n must be at least 1. Callers check this, apart from
// disjtline_act, which requires 2.
void pointsBox(const CgmPoint* p, int n, double* xmin, double* ymin, double* xmax, double* ymax)
{
    *xmin = *xmax = p[0].x;
    *ymin = *ymax = p[0].y;
    for (int i = 1; i < n; ++i) {
        *xmin = std::min(*xmin, p[i].x);
        *xmax = std::max(*xmax, p[i].x);
        *ymin = std::min(*ymin, p[i].y);
        *ymax = std::max(*ymax, p[i].y);
    }
}

// Tests only the bounding box, so points that all lie outside still count as visible when their
// box overlaps the visible limits.
bool pointsVisible(const CgmPoint* p, int n)
{
    double x0, y0, x1, y1;
    pointsBox(p, n, &x0, &y0, &x1, &y1);
    return cgmVisible(x0, y0, x1, y1);
}

// Incremental points become absolute in place: each is the previous plus its offset.
void makeAbsolute(int n, CgmPoint* p)
{
    // The first point stays as it is. Offsets (10,10),(5,0),(0,-3) become (10,10),(15,10),(15,7).
    // The caller's array is overwritten, so it holds absolute points afterwards.
    for (int i = 1; i < n; ++i) {
        p[i].x += p[i - 1].x;
        p[i].y += p[i - 1].y;
    }
}

// Maps each VDC point to canvas pixels and emits them as one shape in the given mode between
// vekBegin and vekEnd.
void vertices(int mode, int n, const CgmPoint* p)
{
    vekBegin(mode);
    for (int i = 0; i < n; ++i)
        vekVertex(cgmVdcToCanvasX(p[i].x), cgmVdcToCanvasY(p[i].y));
    vekEnd();
}

void lineAttributes()
{
    cgmSetLineType(at().lineType);
    cgmSetLineWidth(at().lineWidth, st().lineWidthMode);
    vekForeground(cgmColourToVek(at().lineColour));
}

// Swaps the pair when needed, so that *a <= *b afterwards.
void orderPair(double* a, double* b)
{
    if (*b < *a)
        std::swap(*a, *b);
}

}  // namespace

// --- Mapping -------------------------------------------------------------

int cgmVdcToCanvasX(double x)
{
    // The offset from the fitted extent is scaled, rounded half up by floor(+0.5), and moved to
    // the target origin. With xmin 0, scale 2 and target xmin 10, x = 3.3 gives floor(7.1) = 7,
    // and 7 + 10 = 17.
    return clampPixel(std::floor((x - st().map.fittedExtent.xmin) * mapScaleX() + 0.5) + st().map.targetRect.xmin);
}

int cgmVdcToCanvasY(double y)
{
    return clampPixel(std::floor((y - st().map.fittedExtent.ymin) * mapScaleY() + 0.5) + st().map.targetRect.ymin);
}

// The inverse mapping. It does not round, so a canvas pixel maps to the VDC value of its exact
// position.
double cgmCanvasToVdcX(int x) { return (x - st().map.targetRect.xmin) / mapScaleX() + st().map.fittedExtent.xmin; }
double cgmCanvasToVdcY(int y) { return (y - st().map.targetRect.ymin) / mapScaleY() + st().map.fittedExtent.ymin; }

// Measures a length along X as the difference of two mapped positions, so it rounds like the
// points themselves. With scale 2, d = 1.2 maps to floor(2.9) = 2 pixels. Y lengths use the X
// scale too.
int cgmVdcToPixels(double d)
{
    const double x0 = st().map.fittedExtent.xmin;
    return clampPixel(double(cgmVdcToCanvasX(x0 + d)) - cgmVdcToCanvasX(x0));
}

// Closed intervals overlap on both axes, so a box that only touches the limits' edge counts as
// visible.
bool cgmVisible(double xmin, double ymin, double xmax, double ymax)
{
    const CgmRect& v = st().map.visibleLimits;
    return xmin <= v.xmax && v.xmin <= xmax && ymin <= v.ymax && v.ymin <= ymax;
}

// Fields go in xmin, xmax, ymin, ymax order. In metric mode the limits are the fitted extent times
// metricScale. Otherwise they are the window rectangle mapped back to VDC, so this must run after
// the scale changes.
void cgmUpdateVisibleLimits()
{
    CgmMapping& m = st().map;
    if (m.useMetric) {
        m.visibleLimits = {m.fittedExtent.xmin * m.metricScale, m.fittedExtent.xmax * m.metricScale,
                           m.fittedExtent.ymin * m.metricScale, m.fittedExtent.ymax * m.metricScale};
        return;
    }
    m.visibleLimits = {cgmCanvasToVdcX(m.windowRect.xmin), cgmCanvasToVdcX(m.windowRect.xmax),
                       cgmCanvasToVdcY(m.windowRect.ymin), cgmCanvasToVdcY(m.windowRect.ymax)};
}

// Fits the extent to the target rectangle at equal scales by widening its short side about the
// centre. With a 400 by 200 target (ratio 2) and extent 0..100 by 0..100, dx/dy = 1 < 2, so x
// grows by 50 on each side to -50..150 and both scales become 2. Every path returns 0.
int vdcext_act(double x1, double y1, double x2, double y2)
{
    CgmMapping& m = st().map;
    orderPair(&x1, &x2);
    orderPair(&y1, &y2);
    const double w = double(m.targetRect.xmax) - m.targetRect.xmin;
    const double h = double(m.targetRect.ymax) - m.targetRect.ymin;
    const double dx = x2 - x1, dy = y2 - y1;
    // A degenerate or non-finite extent keeps the mapping in force.
    if (!(dx > 0) || !(dy > 0) || !std::isfinite(dx) || !std::isfinite(dy) || !(w > 0) || !(h > 0))
        return 0;
    const double ratio = w / h;
    if (ratio <= dx / dy) {
        y1 -= (dx / ratio - dy) / 2;
        y2 = y1 + dx / ratio;
    } else {
        x1 -= (dy * ratio - dx) / 2;
        x2 = x1 + dy * ratio;
    }
    // Widening a huge extent can overflow or lose precision, so the result is checked again before
    // it replaces the mapping.
    if (!std::isfinite(x1) || !std::isfinite(x2) || !std::isfinite(y1) || !std::isfinite(y2) ||
        !(x2 > x1) || !(y2 > y1))
        return 0;
    m.fittedExtent = {x1, x2, y1, y2};
    m.scaleX = w / (x2 - x1);
    m.scaleY = h / (y2 - y1);
    int width, height;
    double widthMm, heightMm;
    vekGetCanvasSize(&width, &height, &widthMm, &heightMm);
    // Pixels per mm change only when the canvas reports a physical size. Otherwise the earlier
    // values stay.
    if (widthMm > 0 && heightMm > 0) {
        m.pixelsPerMmX = width / widthMm;
        m.pixelsPerMmY = height / heightMm;
    }
    cgmUpdateVisibleLimits();
    // The clip area is set to the fitted extent, but clipping stays off until clip_act turns it
    // on.
    vekClipArea(cgmVdcToCanvasX(x1), cgmVdcToCanvasX(x2), cgmVdcToCanvasY(y1), cgmVdcToCanvasY(y2));
    vekClip(VEK_CLIP_OFF);
    return 0;
}

// --- Attribute conversions -----------------------------------------------

CgmColour cgmTableColour(uint32_t index)
{
    const CgmPlayState& s = st();
    // An index past maxColourIndex or past the end of the table falls back to entry 1.
    if (index > static_cast<uint32_t>(s.maxColourIndex) || index >= s.colourTable.size())
        index = 1;
    return s.colourTable[index];
}

unsigned char cgmScaleComponent(uint32_t value, int channel)
{
    // 64 bits: at 32-bit colour precision value x 255 does not fit in 32.
    const uint64_t scaled = uint64_t(value) * 255 / st().colourValueExtent[3 + channel];
    return static_cast<unsigned char>(std::min<uint64_t>(scaled, 255));
}

VekColor cgmColourToVek(const CgmColour& colour)
{
    // In indexed mode the red field carries the colour index, and the table entry replaces the
    // colour.
    const CgmColour c = st().reader.colourSelectionMode == 0 ? cgmTableColour(colour.red) : colour;
    return vekEncodeColor(cgmScaleComponent(c.red, 0), cgmScaleComponent(c.green, 1), cgmScaleComponent(c.blue, 2));
}

void cgmSetLineType(int type)
{
    static constexpr int styles[] = {VEK_LINE_CONTINUOUS, VEK_LINE_DASHED, VEK_LINE_DOTTED,
                                     VEK_LINE_DASH_DOT, VEK_LINE_DASH_DOT_DOT};
    // Types 1 to 5 pick a style. Any other type leaves the current style in force.
    if (type >= 1 && type <= 5)
        vekLineStyle(styles[type - 1]);
}

void cgmSetLineWidth(double width, int mode)
{
    // Mode 0 takes the width in VDC units through the mapping. Other modes round it as pixels.
    // Either way it is at least 1: a width of 0.4 rounds to 0 and is drawn 1 pixel wide.
    const int pixels = mode == 0 ? cgmVdcToPixels(width) : clampPixel(std::floor(width + 0.5));
    vekLineWidth(std::max(pixels, 1));
}

void cgmSetMarkerType(int type)
{
    // Types 1 and 3 both give a star. Types outside 1 to 5 leave the marker unchanged.
    static constexpr int marks[] = {VEK_MARK_STAR, VEK_MARK_PLUS, VEK_MARK_STAR, VEK_MARK_CIRCLE, VEK_MARK_X};
    if (type >= 1 && type <= 5)
        vekMarkType(marks[type - 1]);
}

void cgmSetMarkerSize(double size)
{
    // Mode 0 maps the size from VDC. Otherwise half the value is taken, floored, so 7 gives 3.
    vekMarkSize(st().markerSizeMode == 0 ? cgmVdcToPixels(size) : clampPixel(std::floor(size * 0.5)));
}

// Returns the polygon mode for vertices(): fill for styles 1 to 3, and closed lines for every
// other style.
int cgmApplyInteriorStyle(int style)
{
    switch (style) {
    case 1:
        vekInteriorStyle(VEK_INTERIOR_SOLID);
        return VEK_POLY_FILL;
    case 2: {
        const CgmAttributes& a = at();
        // Takes the first pattern whose index matches. With no match no pattern is set, but the
        // shape is still filled.
        for (const CgmPattern& p : a.patternTable) {
            if (p.index != a.patternIndex)
                continue;
            std::vector<VekColor> colours(p.cells.size());
            const bool indexed = st().reader.colourSelectionMode == 0;
            for (std::size_t i = 0; i < p.cells.size(); ++i) {
                const CgmColour& c = p.cells[i];
                auto scale = [](uint32_t v, int ch) {
                    // Direct colours are scaled in floating point and capped at 255, the same
                    // result as cgmScaleComponent gives.
                    return static_cast<unsigned char>(std::min(255.0, v * 255.0 / st().colourValueExtent[3 + ch]));
                };
                colours[i] = indexed ? cgmColourToVek(c) : vekEncodeColor(scale(c.red, 0), scale(c.green, 1), scale(c.blue, 2));
            }
            vekPattern(p.nx, p.ny, colours.data());
            break;
        }
        return VEK_POLY_FILL;
    }
    case 3: {
        static constexpr int hatches[] = {VEK_HATCH_HORIZONTAL, VEK_HATCH_VERTICAL, VEK_HATCH_BDIAGONAL,
                                          VEK_HATCH_FDIAGONAL, VEK_HATCH_CROSS, VEK_HATCH_DIAGCROSS};
        const int h = at().hatchIndex;
        // Hatch indices 1 to 6 map to named hatches. Any other index is passed on as h - 1
        // unchanged.
        vekHatch(h >= 1 && h <= 6 ? hatches[h - 1] : h - 1);
        return VEK_POLY_FILL;
    }
    default:
        return VEK_POLY_CLOSED_LINES;
    }
}

// Matches substrings and keeps the first listed word found. BOLDITALIC comes before ITALIC and
// BOLD, so "TIMES-BOLDITALIC" gives TIMES in bold italic. The match is case-sensitive, and
// anything unmatched stays SYSTEM and PLAIN.
void cgmFontOfName(const std::string& name, int* face, int* style)
{
    static constexpr std::pair<const char*, int> faces[] = {
        {"SYSTEM", VEK_FACE_SYSTEM}, {"COURIER", VEK_FACE_COURIER}, {"TIMES", VEK_FACE_TIMES}, {"HELVETICA", VEK_FACE_HELVETICA}};
    static constexpr std::pair<const char*, int> styles[] = {
        {"BOLDITALIC", VEK_STYLE_BOLD_ITALIC}, {"ITALIC", VEK_STYLE_ITALIC}, {"BOLD", VEK_STYLE_BOLD}, {"PLAIN", VEK_STYLE_PLAIN}};
    *face = VEK_FACE_SYSTEM;
    *style = VEK_STYLE_PLAIN;
    for (const auto& [word, value] : faces)
        if (name.find(word) != std::string::npos) {
            *face = value;
            break;
        }
    for (const auto& [word, value] : styles)
        if (name.find(word) != std::string::npos) {
            *style = value;
            break;
        }
}

void cgmApplyFont(int face, int style, double height)
{
    const double perMm = st().map.pixelsPerMmY;
    // Converts the height to pixels, then to mm, then to points of 0.353 mm each. A height of 24
    // pixels at 4 pixels per mm is 6 mm, which rounds to 17 points. Without a known mm size the
    // font size is 0.
    const double size = perMm > 0 ? std::floor(cgmVdcToPixels(height) / perMm / 0.353 + 0.5) : 0.0;
    vekFont(face, style, clampPixel(size));
}

// --- Attribute elements with actions -------------------------------------

int backcolr_act(const CgmColour& c)
{
    // Always scales the colour directly and never looks it up in the colour table.
    vekBackground(vekEncodeColor(cgmScaleComponent(c.red, 0), cgmScaleComponent(c.green, 1), cgmScaleComponent(c.blue, 2)));
    return 0;
}

int transparency_act(int flag)
{
    vekBackOpacity(flag == 0 ? VEK_OPAQUE : VEK_TRANSPARENT);
    return 0;
}

// Only sets the area. Whether it clips depends on clip_act.
int cliprect_act(double x1, double y1, double x2, double y2)
{
    orderPair(&x1, &x2);
    orderPair(&y1, &y2);
    vekClipArea(cgmVdcToCanvasX(x1), cgmVdcToCanvasX(x2), cgmVdcToCanvasY(y1), cgmVdcToCanvasY(y2));
    return 0;
}

int clip_act(int flag)
{
    vekClip(flag == 0 ? VEK_CLIP_OFF : VEK_CLIP_AREA);
    return 0;
}

int charheight_act(double height)
{
    cgmApplyFont(at().fontFace, at().fontStyle, height);
    return 0;
}

int textalign_act(int horizontal, int vertical)
{
    // Rows: normal/centre, left, right; columns: normal, top, cap, half, base, bottom.
    static constexpr int table[3][6] = {
        {VEK_ALIGN_CENTER, VEK_ALIGN_NORTH, VEK_ALIGN_NORTH, VEK_ALIGN_CENTER, VEK_ALIGN_SOUTH, VEK_ALIGN_SOUTH},
        {VEK_ALIGN_WEST, VEK_ALIGN_NORTH_WEST, VEK_ALIGN_NORTH_WEST, VEK_ALIGN_WEST, VEK_ALIGN_SOUTH_WEST, VEK_ALIGN_SOUTH_WEST},
        {VEK_ALIGN_EAST, VEK_ALIGN_NORTH_EAST, VEK_ALIGN_NORTH_EAST, VEK_ALIGN_EAST, VEK_ALIGN_SOUTH_EAST, VEK_ALIGN_SOUTH_EAST}};
    // Maps a horizontal alignment to a table row: 0 and 2 give row 0, 1 gives row 1 and 3 gives
    // row 2. So horizontal 3 with vertical 4 gives VEK_ALIGN_SOUTH_EAST. Values out of range are
    // ignored.
    static constexpr int rowOf[] = {0, 1, 0, 2};
    if (horizontal < 0 || horizontal > 3 || vertical < 0 || vertical > 5)
        return 0;
    vekTextAlignment(table[rowOf[horizontal]][vertical]);
    return 0;
}

// --- Primitives ----------------------------------------------------------

int line_act(int n, CgmPoint* p)
{
    if (n < 1 || !pointsVisible(p, n))
        return 0;
    lineAttributes();
    vertices(VEK_POLY_OPEN_LINES, n, p);
    return 0;
}

int incrline_act(int n, CgmPoint* p)
{
    makeAbsolute(n, p);
    return line_act(n, p);
}

int disjtline_act(int n, CgmPoint* p)
{
    // The only element here that returns nonzero: fewer than two points give 1.
    if (n < 2)
        return 1;
    if (!pointsVisible(p, n))
        return 0;
    lineAttributes();
    // Draws points pairwise, 0 to 1, 2 to 3 and so on. With n = 5 the last point is not drawn.
    for (int i = 0; i + 1 < n; i += 2)
        vekLine(cgmVdcToCanvasX(p[i].x), cgmVdcToCanvasY(p[i].y), cgmVdcToCanvasX(p[i + 1].x), cgmVdcToCanvasY(p[i + 1].y));
    return 0;
}

int incrdisjt_line_act(int n, CgmPoint* p)
{
    makeAbsolute(n, p);
    return disjtline_act(n, p);
}

int marker_act(int n, CgmPoint* p)
{
    if (n < 1 || !pointsVisible(p, n))
        return 0;
    cgmSetMarkerType(at().markerType);
    cgmSetMarkerSize(at().markerSize);
    vekForeground(cgmColourToVek(at().markerColour));
    for (int i = 0; i < n; ++i)
        vekMark(cgmVdcToCanvasX(p[i].x), cgmVdcToCanvasY(p[i].y));
    return 0;
}

int incrmarker_act(int n, CgmPoint* p)
{
    makeAbsolute(n, p);
    return marker_act(n, p);
}

int text_act(int, const std::string& text, double x, double y)
{
    // Colour and font are applied again for each text with the current character height. There is
    // no visibility test.
    vekForeground(cgmColourToVek(at().textColour));
    cgmApplyFont(at().fontFace, at().fontStyle, at().charHeight);
    vekText(cgmVdcToCanvasX(x), cgmVdcToCanvasY(y), text.c_str());
    return 0;
}

int polygon_act(int n, CgmPoint* p)
{
    if (n < 1 || !pointsVisible(p, n))
        return 0;
    // The fill colour and line width are set before the fill. Styles 0 and 4 draw no fill, and the
    // edge is drawn as a closed outline only when edgeVisibility is 1.
    const CgmAttributes& a = at();
    vekForeground(cgmColourToVek(a.fillColour));
    cgmSetLineWidth(a.lineWidth, st().lineWidthMode);
    if (a.interiorStyle != 0 && a.interiorStyle != 4)
        vertices(cgmApplyInteriorStyle(a.interiorStyle), n, p);
    if (a.edgeVisibility == 1) {
        vekForeground(cgmColourToVek(a.edgeColour));
        cgmSetLineWidth(a.edgeWidth, st().edgeWidthMode);
        vertices(VEK_POLY_CLOSED_LINES, n, p);
    }
    return 0;
}

int incrpolygon_act(int n, CgmPoint* p)
{
    if (n < 1)
        return 0;
    makeAbsolute(n, p);
    if (!pointsVisible(p, n))
        return 0;
    // Unlike polygon_act, this draws no edge, and for styles 0 and 4 it draws a closed outline in
    // the fill colour.
    vekForeground(cgmColourToVek(at().fillColour));
    vertices(cgmApplyInteriorStyle(at().interiorStyle), n, p);
    return 0;
}

int rect_act(double x1, double y1, double x2, double y2)
{
    double bx0 = x1, bx1 = x2, by0 = y1, by1 = y2;
    orderPair(&bx0, &bx1);
    orderPair(&by0, &by1);
    // The test uses the ordered box, while the corners keep the given order, so the shape's
    // direction follows the element.
    if (!cgmVisible(bx0, by0, bx1, by1))
        return 0;
    vekForeground(cgmColourToVek(at().fillColour));
    const CgmPoint corners[] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    vertices(cgmApplyInteriorStyle(at().interiorStyle), 4, corners);
    return 0;
}

int polygonset_act(int absolute, int n, CgmPoint* p, const int16_t* flags)
{
    if (n < 1)
        return 0;
    if (!absolute)
        makeAbsolute(n, p);
    if (!pointsVisible(p, n))
        return 0;
    const CgmAttributes& a = at();
    vekForeground(cgmColourToVek(a.fillColour));
    auto vertex = [&](int i) { vekVertex(cgmVdcToCanvasX(p[i].x), cgmVdcToCanvasY(p[i].y)); };
    // 1. One polygon whose sub-polygons are joined at their first vertices.
    if (a.interiorStyle != 0 && a.interiorStyle != 4) {
        vekBegin(cgmApplyInteriorStyle(a.interiorStyle));
        int first = 0;
        // After a vertex flagged 2 or 3 the path returns to the first vertex of that sub-polygon.
        // With flags 0,0,3,0,0,3 the vertices run 0,1,2,0,3,4,5,3. The flags array must hold n
        // entries.
        for (int i = 0; i < n; ++i) {
            vertex(i);
            if (flags[i] == 2 || flags[i] == 3) {
                vertex(first);
                first = i + 1;
            }
        }
        vekEnd();
    }
    // 2. Edges: runs of vertices, closed or open by the flag that ends them.
    if (a.edgeVisibility == 1) {
        vekForeground(cgmColourToVek(a.edgeColour));
        cgmSetLineWidth(a.edgeWidth, st().edgeWidthMode);
        int start = 0;
        for (int i = 0; i < n; ++i) {
            int mode = -1;
            // Flag 3, or flag 1 on the last vertex, closes the run that ends there. Flags 0 and 2
            // end it open, and other flags extend it. So flags 1,1,3,1,0 give a closed run 0 to 2
            // and an open run 3 to 4.
            if (flags[i] == 3 || (flags[i] == 1 && i == n - 1))
                mode = VEK_POLY_CLOSED_LINES;
            else if (flags[i] == 0 || flags[i] == 2)
                mode = VEK_POLY_OPEN_LINES;
            if (mode < 0)
                continue;
            vertices(mode, i - start + 1, p + start);
            start = i + 1;
        }
    }
    return 0;
}

int cellarray_act(CgmPoint p, CgmPoint q, CgmPoint r, int nx, int ny, int, const CgmColour* cells)
{
    if (nx < 1 || ny < 1 || !cgmVisible(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)))
        return 0;
    const int px = cgmVdcToCanvasX(p.x), py = cgmVdcToCanvasY(p.y);
    const int qx = cgmVdcToCanvasX(q.x), qy = cgmVdcToCanvasY(q.y);
    const int rx = cgmVdcToCanvasX(r.x), ry = cgmVdcToCanvasY(r.y);
    // Only cells whose edges lie along the canvas axes are drawn. Rows run along X when r shares
    // p's y and q shares r's x, and the second test is the same with the axes swapped.
    const bool rowsAlongX = py == ry && px != rx && qx == rx && qy != ry;
    const bool rowsAlongY = px == rx && py != ry && qy == ry && qx != rx;
    if (!rowsAlongX && !rowsAlongY)
        return 0;
    const int width = rowsAlongX ? nx : ny, height = rowsAlongX ? ny : nx;
    const std::size_t size = std::size_t(width) * height;
    std::vector<unsigned char> red(size), green(size), blue(size);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            int x, y;
            if (rowsAlongX) {
                // Cells are copied into a width by height image and mirrored where the corners run
                // towards smaller coordinates. With rows along X and rx < px, column i lands at x
                // = nx - 1 - i.
                x = rx > px ? i : nx - 1 - i;
                y = qy > ry ? j : ny - 1 - j;
            } else {
                y = ry > py ? i : nx - 1 - i;
                x = qx > rx ? j : ny - 1 - j;
            }
            const CgmColour& c = cells[std::size_t(j) * nx + i];
            const std::size_t k = std::size_t(y) * width + x;
            red[k] = cgmScaleComponent(c.red, 0);
            green[k] = cgmScaleComponent(c.green, 1);
            blue[k] = cgmScaleComponent(c.blue, 2);
        }
    // The image goes at the top-left of the p and q box, sized to include both end pixels: px 10
    // and qx 19 give 10 columns.
    vekPutImageRectRgb(width, height, red.data(), green.data(), blue.data(), std::min(px, qx), std::min(py, qy),
                       std::abs(qx - px) + 1, std::abs(qy - py) + 1, 0, 0, 0, 0);
    return 0;
}

int gdp_act(int id, const CgmPoint* points, int n, const std::string& data)
{
    // Only ids -4 and -5 are handled. Any other id is ignored, and every id returns 0.
    if (id == -4)
        cgmGdpParams(points, n, data);
    else if (id == -5)
        cgmGdpData(data);
    return 0;
}
