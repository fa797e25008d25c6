// The CGM driver's drawing and attribute slots: each writes its elements to
// the active CGM canvas and keeps the box of what was drawn, from which the
// picture's VDC extent is written when it ends. Canvas coordinates are
// written unchanged as integer VDC; colours as direct fractions of 255.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "vek/cgm/cgm_driver.h"

namespace {

// Both require an active canvas: vekCgmActive() is dereferenced without a check.
CgmWriter* out() { return vekCgmActive()->writer; }
VekCanvasRecord* rec() { return vekCgmActive()->canvas; }

// Channels become fractions of 255: 255 gives 1.0, 128 about 0.502.
CgmColourValue colourOf(VekColor c)
{
    unsigned char r, g, b;
    vekDecodeColor(c, &r, &g, &b);
    return {r / 255.0, g / 255.0, b / 255.0, 0};
}

void join(float* box, int* empty, float xmin, float ymin, float xmax, float ymax)
{
    // The first join sets the box outright and clears the empty flag; later ones only widen it.
    // Boxes are xmin, xmax, ymin, ymax.
    if (*empty) {
        box[0] = xmin, box[1] = xmax, box[2] = ymin, box[3] = ymax;
        *empty = 0;
        return;
    }
    box[0] = std::min(box[0], xmin), box[1] = std::max(box[1], xmax);
    box[2] = std::min(box[2], ymin), box[3] = std::max(box[3], ymax);
}

void markers(float x, float y)
{
    const float p[2] = {x, y};
    cgmw_marker(out(), 1, p);
}

bool writtenAsDot(int markType)
{
    // These are the Vek types that vekCgmMarkerType maps to marker code 1.
    return markType == VEK_MARK_BOX || markType == VEK_MARK_DIAMOND || markType == VEK_MARK_HOLLOW_BOX ||
           markType == VEK_MARK_HOLLOW_DIAMOND;
}

void pixel(int x, int y, VekColor)
{
    // A pixel is a size-1 marker of type 1: type and size are switched only where they differ,
    // then restored to the record's values, so the current marker attributes are kept.
    const int type = rec()->markType, size = rec()->markSize;
    const bool typeChanged = !writtenAsDot(type), sizeChanged = size != 1;
    if (typeChanged)
        cgmw_marker_type(out(), 1);
    if (sizeChanged)
        cgmw_marker_size(out(), 1.0);
    markers(x, y);
    if (sizeChanged)
        cgmw_marker_size(out(), size);
    if (typeChanged)
        cgmw_marker_type(out(), vekCgmMarkerType(type));
}

void mark(int x, int y) { markers(x, y); }

void line(int x1, int y1, int x2, int y2)
{
    const float p[4] = {float(x1), float(y1), float(x2), float(y2)};
    cgmw_line(out(), 2, p);
    vekCgmUpdateBox(x1, y1);
    vekCgmUpdateBox(x2, y2);
}

void poly(int mode, int* points, int n)
{
    if (n < 1)
        return;
    // Two spare slots repeat the first point so closed lines are written as n + 1 points; only the
    // n given points widen the box, and modes other than the three listed write nothing yet still
    // widen it.
    std::vector<float> p(2 * std::size_t(n) + 2);
    for (int i = 0; i < 2 * n; ++i)
        p[i] = float(points[i]);
    p[2 * n] = p[0];
    p[2 * n + 1] = p[1];
    for (int i = 0; i < n; ++i)
        vekCgmUpdateBox(p[2 * i], p[2 * i + 1]);
    switch (mode) {
    case VEK_POLY_FILL: cgmw_polygon(out(), n, p.data()); break;
    case VEK_POLY_OPEN_LINES: cgmw_line(out(), n, p.data()); break;
    case VEK_POLY_CLOSED_LINES: cgmw_line(out(), n + 1, p.data()); break;
    default: break;
    }
}

void corners(int xmin, int xmax, int ymin, int ymax)
{
    // cgmw_rect takes two opposite corners; all four corners widen the box.
    const float p[4] = {float(xmin), float(ymin), float(xmax), float(ymax)};
    cgmw_rect(out(), p);
    vekCgmUpdateBox(xmin, ymin);
    vekCgmUpdateBox(xmax, ymin);
    vekCgmUpdateBox(xmax, ymax);
    vekCgmUpdateBox(xmin, ymax);
}

void rect(int xmin, int xmax, int ymin, int ymax)
{
    // Interior style 0 is written around the rectangle, then the record's style restored.
    cgmw_int_style(out(), 0);
    corners(xmin, xmax, ymin, ymax);
    cgmw_int_style(out(), vekCgmInteriorStyle(rec()->interiorStyle));
}

void box(int xmin, int xmax, int ymin, int ymax) { corners(xmin, xmax, ymin, ymax); }

// The elliptical arc of a Vek arc or sector, angles in degrees.
void ellipticalArc(int xc, int yc, int w, int h, double a1, double a2, bool sector)
{
    constexpr double k = 0.017453294444444444;  // 3.141593 / 180
    const float c[2] = {float(xc), float(yc)};
    // The second and third points lie half the width along x and half the height along y from the
    // centre. Start and end are offsets from the centre: w = 100, h = 50, a1 = 90 gives about (0,
    // 25). A sector is written with close type 0, which the player's modeOfClose reads as a pie.
    const float first[2] = {float(xc + w / 2.0), float(yc)};
    const float second[2] = {float(xc), float(yc + h / 2.0)};
    const double sx = w / 2.0 * std::cos(a1 * k), sy = h / 2.0 * std::sin(a1 * k);
    const double ex = w / 2.0 * std::cos(a2 * k), ey = h / 2.0 * std::sin(a2 * k);
    if (sector)
        cgmw_ellip_arc_close(out(), c, first, second, sx, sy, ex, ey, 0);
    else
        cgmw_ellip_arc(out(), c, first, second, sx, sy, ex, ey);
    // The box takes the ellipse's bounding box whatever the angles.
    vekCgmUpdateBox(xc - w / 2.0f, yc - h / 2.0f);
    vekCgmUpdateBox(xc + w / 2.0f, yc + h / 2.0f);
}

void arc(int xc, int yc, int w, int h, double a1, double a2) { ellipticalArc(xc, yc, w, h, a1, a2, false); }
void sector(int xc, int yc, int w, int h, double a1, double a2) { ellipticalArc(xc, yc, w, h, a1, a2, true); }

void text(int x, int y, const char* text)
{
    cgmw_text(out(), 1, x, y, text);
    int w = 0, h = 0;
    vekTextSize(text, &w, &h);
    const float fx = x, fy = y, fw = w, fh = h;
    float x1, y1, x2, y2;
    // The text's box follows the alignment: centre alignment of a 40 by 10 text at (100, 50) gives
    // (80, 45) to (120, 55); any other value takes the point as the x1, y1 corner.
    switch (rec()->textAlignment) {
    case VEK_ALIGN_NORTH: x1 = fx - fw / 2, y1 = fy - fh, x2 = fx + fw / 2, y2 = fy; break;
    case VEK_ALIGN_SOUTH: x1 = fx - fw / 2, y1 = fy + fh, x2 = fx + fw / 2, y2 = fy; break;
    case VEK_ALIGN_EAST: x1 = fx - fw, y1 = fy - fh / 2, x2 = fx, y2 = fy + fh / 2; break;
    case VEK_ALIGN_WEST: x1 = fx, y1 = fy - fh / 2, x2 = fx + fw, y2 = fy + fh / 2; break;
    case VEK_ALIGN_NORTH_EAST: x1 = fx - fw, y1 = fy - fh, x2 = fx, y2 = fy; break;
    case VEK_ALIGN_NORTH_WEST: x1 = fx, y1 = fy - fh, x2 = fx + fw, y2 = fy; break;
    case VEK_ALIGN_SOUTH_EAST: x1 = fx - fw, y1 = fy, x2 = fx, y2 = fy + fh; break;
    case VEK_ALIGN_CENTER: x1 = fx - fw / 2, y1 = fy - fh / 2, x2 = fx + fw / 2, y2 = fy + fh / 2; break;
    case VEK_ALIGN_BASE_CENTER: x1 = fx - fw / 2, y1 = fy, x2 = fx + fw / 2, y2 = fy + fh; break;
    case VEK_ALIGN_BASE_RIGHT: x1 = fx - fw, y1 = fy, x2 = fx, y2 = fy + fh; break;
    default: x1 = fx, y1 = fy, x2 = fx + fw, y2 = fy + fh; break;  // south-west, base left
    }
    vekCgmUpdateBox(x1, y1);
    vekCgmUpdateBox(x2, y2);
}

// An image rectangle as a cell array whose first row is the rectangle's top
// row, running left to right along the destination's top edge.
template <class Pixel>
void cellArray(int x, int y, int w, int h, int xmin, int xmax, int ymin, int ymax, Pixel pixelAt)
{
    // Bounds are inclusive, so xmin 2 and xmax 5 give 4 columns; if the cells cannot be allocated
    // nothing is written.
    const int nx = xmax - xmin + 1, ny = ymax - ymin + 1;
    std::vector<CgmColourValue> cells;
    try {
        cells.resize(std::size_t(nx) * ny);
    } catch (const std::bad_alloc&) {
        return;
    }
    // Rows are read from ymax down, so row 0 holds the source's ymax row.
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            cells[std::size_t(j) * nx + i] = pixelAt(xmin + i, ymax - j);
    // The corners the cell array is fitted to: P (x, y + h), Q (x + w, y) and R (x + w, y + h).
    const float pqr[6] = {float(x), float(y + h), float(x + w), float(y), float(x + w), float(y + h)};
    cgmw_cell_array(out(), pqr, nx, ny, 8, cells.data());
    vekCgmUpdateBox(x, y + h);
    vekCgmUpdateBox(x + w, y);
}

void putImageRectRgb(int iw, int, const unsigned char* r, const unsigned char* g, const unsigned char* b, int x,
                     int y, int w, int h, int xmin, int xmax, int ymin, int ymax)
{
    cellArray(x, y, w, h, xmin, xmax, ymin, ymax, [&](int px, int py) {
        // Each channel plane is indexed row by row with stride iw.
        const std::size_t k = std::size_t(py) * iw + px;
        return CgmColourValue{r[k] / 255.0, g[k] / 255.0, b[k] / 255.0, 0};
    });
}

void putImageRectMap(int iw, int, const unsigned char* index, const VekColor* colours, int x, int y, int w, int h,
                     int xmin, int xmax, int ymin, int ymax)
{
    cellArray(x, y, w, h, xmin, xmax, ymin, ymax,
              [&](int px, int py) { return colourOf(colours[index[std::size_t(py) * iw + px]]); });
}

int clip(int mode)
{
    // Polygon clipping is not written; the current mode is reported back.
    if (mode == VEK_CLIP_POLYGON)
        return rec()->clipMode;
    // Clipping is on only for area mode, which then writes the record's clip rectangle.
    cgmw_clip(out(), mode == VEK_CLIP_AREA);
    if (mode == VEK_CLIP_AREA) {
        const VekCanvasRecord* r = rec();
        cgmw_clip_rect(out(), r->clipXmin, r->clipYmin, r->clipXmax, r->clipYmax);
    }
    return mode;
}

void clipArea(int* xmin, int* xmax, int* ymin, int* ymax)
{
    if (rec()->clipMode == VEK_CLIP_AREA)
        cgmw_clip_rect(out(), *xmin, *ymin, *xmax, *ymax);
    // Every clip area widens the clip box whatever the mode; patchExtent prefers it to the drawn
    // box.
    vekCgmUpdateClipBox(*xmin, *ymin, *xmax, *ymax);
}

int backOpacity(int v)
{
    cgmw_transparency(out(), v == VEK_TRANSPARENT);
    return v;
}

int lineStyle(int s)
{
    // Vek styles count from 0, metafile line types from 1: style 0 becomes 1.
    cgmw_line_type(out(), s + 1);
    return s;
}

int lineWidth(int w)
{
    cgmw_line_width(out(), w);
    return w;
}

int markType(int t)
{
    cgmw_marker_type(out(), vekCgmMarkerType(t));
    return t;
}

int markSize(int s)
{
    cgmw_marker_size(out(), s);
    return s;
}

int interiorStyle(int s)
{
    cgmw_int_style(out(), vekCgmInteriorStyle(s));
    return s;
}

int hatch(int h)
{
    // h + 1, with the two diagonals exchanged.
    static constexpr int indexOf[] = {1, 2, 4, 3, 5, 6};
    // Values outside 0 to 5 pass on as h + 1; the style is then set to 3, the code
    // vekCgmInteriorStyle gives hatching.
    cgmw_hatch_index(out(), h >= 0 && h <= 5 ? indexOf[h] : h + 1);
    cgmw_int_style(out(), 3);
    return h;
}

void patternOf(int w, int h, const CgmColourValue* cells)
{
    VekCgmCanvas* c = vekCgmActive();
    // Each pattern gets a new table index and is selected at once, then style 2, the code for
    // stipple and pattern; indices only grow.
    cgmw_pat_table(out(), c->nextPatternIndex, w, h, 8, cells);
    cgmw_pat_index(out(), c->nextPatternIndex);
    c->nextPatternIndex += 1;
    cgmw_int_style(out(), 2);
}

void stipple(int w, int h, const unsigned char* mask)
{
    // Nonzero mask bytes take the record's foreground, others its background, as they stand at
    // this call.
    const CgmColourValue fg = colourOf(rec()->foreground), bg = colourOf(rec()->background);
    std::vector<CgmColourValue> cells(std::size_t(w) * h);
    for (std::size_t k = 0; k < cells.size(); ++k)
        cells[k] = mask[k] ? fg : bg;
    patternOf(w, h, cells.data());
}

void pattern(int w, int h, const VekColor* colours)
{
    std::vector<CgmColourValue> cells(std::size_t(w) * h);
    for (std::size_t k = 0; k < cells.size(); ++k)
        cells[k] = colourOf(colours[k]);
    patternOf(w, h, cells.data());
}

void font(int* typeface, int* style, int* size)
{
    // A negative size is the height itself; a positive one is divided by 2.84, rounded and scaled
    // by xRes, so 12 at xRes 1 gives 4. Faces and styles 0 to 3 pick entry 1 + face + 4 * style of
    // the font list, else 1: face 2 with style 1 gives 7.
    const double height = *size < 0 ? -*size : std::floor(*size / 2.84 + 0.5) * rec()->xRes;
    cgmw_char_height(out(), height);
    const bool known = *typeface >= 0 && *typeface <= 3 && *style >= 0 && *style <= 3;
    cgmw_text_font_index(out(), known ? 1 + *typeface + 4 * *style : 1);
    // The system face is reported back as courier.
    if (*typeface == VEK_FACE_SYSTEM)
        *typeface = VEK_FACE_COURIER;
}

int textAlignment(int a)
{
    // Horizontal 1 left, 2 centre, 3 right; vertical 1 top, 3 half, 4 base, 5 bottom.
    static constexpr int table[12][2] = {{2, 1}, {2, 5}, {3, 3}, {1, 3}, {3, 1}, {1, 1},
                                         {3, 5}, {1, 5}, {2, 3}, {1, 4}, {2, 4}, {3, 4}};
    // Indexed by the Vek alignment, so 0 gives centre, top; other values write nothing but are
    // still returned.
    if (a >= 0 && a < 12)
        cgmw_text_align(out(), table[a][0], table[a][1], 0.0, 0.0);
    return a;
}

VekColor foreground(VekColor c)
{
    // One colour for markers, text, fill and lines.
    const CgmColourValue v = colourOf(c);
    cgmw_marker_colr(out(), v);
    cgmw_text_colr(out(), v);
    cgmw_fill_colr(out(), v);
    cgmw_line_colr(out(), v);
    return c;
}

VekColor background(VekColor c)
{
    // Stored in the record too, where stipple reads it.
    rec()->background = c;
    const CgmColourValue v = colourOf(c);
    cgmw_back_colr(out(), v.red, v.green, v.blue);
    return c;
}

}  // namespace

void vekCgmUpdateBox(float x, float y)
{
    VekCgmCanvas* c = vekCgmActive();
    join(c->drawnBox, &c->drawnBoxEmpty, x, y, x, y);
}

void vekCgmUpdateClipBox(float xmin, float ymin, float xmax, float ymax)
{
    VekCgmCanvas* c = vekCgmActive();
    join(c->clipBox, &c->clipBoxEmpty, xmin, ymin, xmax, ymax);
}

int vekCgmMarkerType(int t)
{
    switch (t) {
    case VEK_MARK_PLUS: return 2;
    case VEK_MARK_STAR: return 3;
    case VEK_MARK_CIRCLE:
    case VEK_MARK_HOLLOW_CIRCLE: return 4;
    case VEK_MARK_X: return 5;
    case VEK_MARK_BOX:
    case VEK_MARK_DIAMOND:
    case VEK_MARK_HOLLOW_BOX:
    case VEK_MARK_HOLLOW_DIAMOND: return 1;
    // Types not listed become 0.
    default: return 0;
    }
}

int vekCgmInteriorStyle(int s)
{
    switch (s) {
    case VEK_INTERIOR_SOLID: return 1;
    case VEK_INTERIOR_HATCH: return 3;
    case VEK_INTERIOR_STIPPLE:
    case VEK_INTERIOR_PATTERN: return 2;
    // Other styles are passed through unchanged.
    default: return s;
    }
}

void vekCgmInitTable(VekCanvasRecord* r)
{
    // Routes every slot this driver implements, with flush, kill, activate and deactivate going to
    // the driver file's functions.
    VekCanvasOps& o = r->ops;
    o.flush = vekCgmFlush;
    o.pixel = pixel;
    o.mark = mark;
    o.line = line;
    o.poly = poly;
    o.rect = rect;
    o.box = box;
    o.arc = arc;
    o.sector = sector;
    o.text = text;
    o.putImageRectRgb = putImageRectRgb;
    o.putImageRectMap = putImageRectMap;
    o.clip = clip;
    o.clipArea = clipArea;
    o.backOpacity = backOpacity;
    o.markType = markType;
    o.markSize = markSize;
    o.lineStyle = lineStyle;
    o.lineWidth = lineWidth;
    o.interiorStyle = interiorStyle;
    o.hatch = hatch;
    o.stipple = stipple;
    o.pattern = pattern;
    o.font = font;
    o.textAlignment = textAlignment;
    o.background = background;
    o.foreground = foreground;
    o.killCanvas = vekCgmKillCanvas;
    o.activate = vekCgmActivate;
    o.deactivate = vekCgmDeactivate;
}
