// The Windows GDI driver: the driver canvas, colours, pens, brushes, write
// modes, clipping, the palette, the primitives and the fills it draws itself
// where the platform cannot. Coordinates are device pixels, y downward.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vek/win/vekwin_private.h"

namespace {

// Degrees-to-radians factor (pi / 180).
constexpr double kDegree = 0.01745329251994;
constexpr int kNtPlatform = 2;
constexpr int kWin95Platform = 1;
// The most points handed to one Polyline call on the Windows 95 family.
constexpr int kPolylinePiece = 15000;

// The one canvas all table callbacks act on; none of them takes a canvas argument.
VekGdiCanvas* activeCanvas = nullptr;
// Negative means not read yet; vekGdiPlatform reads it once and caches it.
int platformId = -1;

VekGdiCanvas* gc() { return activeCanvas; }
// Valid only while a canvas is active.
VekCanvasRecord* rec() { return activeCanvas->record; }

// Switch strings keep a single character; any first character other than '0' counts as on.
bool switchOn(const char* s) { return s[0] != '0'; }

// ---- Pens and brushes ------------------------------------------------------

void makePen() {
  // The pen's colour follows the foreground. Recording it in penSpec lets freshPen notice a change
  // of foreground.
  VekGdiCanvas* c = gc();
  c->penSpec.lopnColor = c->textColor;
  // The old pen is deselected before deletion because a pen selected in a context cannot be
  // deleted.
  if (c->pen) {
    SelectObject(c->dc, c->oldPen);
    DeleteObject(c->pen);
  }
  // On NT, widths other than 1 get a geometric pen so the line style also applies to wide lines.
  // Everything else gets a pen built from penSpec.
  if (vekGdiPlatform() == kNtPlatform && c->penSpec.lopnWidth.x != 1) {
    LOGBRUSH solid = {BS_SOLID, c->textColor, 0};
    c->pen = ExtCreatePen(c->penSpec.lopnStyle | PS_GEOMETRIC,
                          static_cast<DWORD>(c->penSpec.lopnWidth.x), &solid, 0, nullptr);
  } else {
    c->pen = CreatePenIndirect(&c->penSpec);
  }
  HGDIOBJ old = SelectObject(c->dc, c->pen);
  // oldPen is kept only the first time, so it always holds the context's original pen, which
  // vekGdiKillCanvas selects back.
  if (!c->oldPen) c->oldPen = static_cast<HPEN>(old);
}

void freshPen() {
  // Rebuilds only when no pen exists yet or the foreground changed since the pen was made.
  if (!gc()->pen || gc()->penSpec.lopnColor != gc()->textColor) makePen();
}

void selectBrush(HBRUSH brush) {
  // The canvas takes ownership of brush: the previous one is deselected and deleted, and the
  // context's original brush is kept once for restoration.
  VekGdiCanvas* c = gc();
  if (c->oldBrush) SelectObject(c->dc, c->oldBrush);
  if (c->brush) DeleteObject(c->brush);
  c->brush = brush;
  HGDIOBJ old = SelectObject(c->dc, brush);
  if (!c->oldBrush) c->oldBrush = static_cast<HBRUSH>(old);
}

void freeMemoryBitmap(HDC* dc, HBITMAP* old, HBITMAP* bitmap) {
  // All three handles are cleared afterwards, so a second call does nothing.
  if (*dc) {
    SelectObject(*dc, *old);
    DeleteDC(*dc);
  }
  if (*bitmap) DeleteObject(*bitmap);
  *dc = nullptr;
  *old = *bitmap = nullptr;
}

// Whether the driver tiles fills of this interior itself.
bool simulatesFill() {
  // True only with SIMPATTERN8X8 on, off NT, and for a pattern or stipple whose tile context
  // exists and whose size is not 8x8. Only then does the driver tile the fill itself.
  VekGdiCanvas* c = gc();
  VekCanvasRecord* r = rec();
  if (!switchOn(c->pattern8x8Switch) || vekGdiPlatform() == kNtPlatform) return false;
  if (r->interiorStyle == VEK_INTERIOR_PATTERN)
    return c->patternDc && !(r->patternWidth == 8 && r->patternHeight == 8);
  if (r->interiorStyle == VEK_INTERIOR_STIPPLE)
    return c->stippleDc && !(r->stippleWidth == 8 && r->stippleHeight == 8);
  return false;
}

bool drawsPatternItself(int w, int h) {
  // Decided when the pattern or stipple is set, to choose whether a tile context is kept for
  // simFill.
  return switchOn(gc()->pattern8x8Switch) && vekGdiPlatform() != kNtPlatform && !(w == 8 && h == 8);
}

int setHatch(int style) {
  // Hatch indices 0 to 5 replace the stored hatch; any other value keeps the previous hatch, but
  // the brush is still rebuilt in the current foreground.
  VekGdiCanvas* c = gc();
  if (style >= 0 && style <= 5) c->brushSpec.lbHatch = static_cast<ULONG_PTR>(style);
  c->brushSpec.lbStyle = BS_HATCHED;
  c->brushSpec.lbColor = c->textColor;
  selectBrush(CreateBrushIndirect(&c->brushSpec));
  return style;
}

void setStipple(int w, int h, const unsigned char* mask) {
  // vekGdiMaskBitmap turns the mask, whose row 0 is at the bottom, into top-first monochrome rows.
  // Setting lbColor to the foreground keeps freshBrush from rebuilding the brush until the
  // foreground changes.
  VekGdiCanvas* c = gc();
  if (w <= 0 || h <= 0 || !mask) return;
  std::vector<unsigned char> bits = vekGdiMaskBitmap(w, h, mask, 0);
  HBITMAP bitmap = CreateBitmap(w, h, 1, 1, bits.data());
  if (!bitmap) return;
  c->brushSpec.lbStyle = BS_SOLID;
  c->brushSpec.lbColor = c->textColor;
  selectBrush(CreatePatternBrush(bitmap));
  // The previous tile is freed before a new one may be stored.
  freeMemoryBitmap(&c->stippleDc, &c->stippleOldBitmap, &c->stippleBitmap);
  // The bitmap is kept as the tile only when simFill will need it; otherwise it is deleted once
  // the brush exists.
  if (drawsPatternItself(w, h)) {
    c->stippleDc = CreateCompatibleDC(c->dc);
    c->stippleBitmap = bitmap;
    c->stippleOldBitmap = static_cast<HBITMAP>(SelectObject(c->stippleDc, bitmap));
  } else {
    DeleteObject(bitmap);
  }
}

void setPattern(int w, int h, const VekColor* colours) {
  // Colours are row-major with row 0 at the bottom. With h = 4, device row 0 reads colour row 3,
  // so index (h - 1 - y) * w + x.
  VekGdiCanvas* c = gc();
  if (w <= 0 || h <= 0 || !colours) return;
  HDC memory = CreateCompatibleDC(c->dc);
  HBITMAP bitmap = CreateCompatibleBitmap(c->dc, w, h);
  if (!memory || !bitmap) {
    if (memory) DeleteDC(memory);
    if (bitmap) DeleteObject(bitmap);
    return;
  }
  HBITMAP old = static_cast<HBITMAP>(SelectObject(memory, bitmap));
  // At 8 bits or fewer, the palette must be in the memory context for palette-relative colours to
  // resolve.
  if (c->palette) SelectPalette(memory, c->palette, FALSE);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      SetPixelV(memory, x, y, vekGdiColorRef(colours[static_cast<std::size_t>(h - 1 - y) * w + x]));
  // A bitmap selected in a context cannot make a brush on every system.
  SelectObject(memory, old);
  c->brushSpec.lbStyle = BS_SOLID;
  c->brushSpec.lbColor = c->textColor;
  selectBrush(CreatePatternBrush(bitmap));
  freeMemoryBitmap(&c->patternDc, &c->patternOldBitmap, &c->patternBitmap);
  if (drawsPatternItself(w, h)) {
    // The bitmap is selected back into the memory context so simFill can BitBlt tiles from it.
    c->patternDc = memory;
    c->patternBitmap = bitmap;
    c->patternOldBitmap = static_cast<HBITMAP>(SelectObject(memory, bitmap));
  } else {
    DeleteDC(memory);
    DeleteObject(bitmap);
  }
}

int interiorStyle(int style) {
  // Rebuilds the brush from the record's stored hatch, stipple or pattern data. Unknown styles
  // change nothing.
  VekGdiCanvas* c = gc();
  VekCanvasRecord* r = rec();
  switch (style) {
    case VEK_INTERIOR_SOLID:
      c->brushSpec.lbStyle = BS_SOLID;
      c->brushSpec.lbColor = c->textColor;
      selectBrush(CreateBrushIndirect(&c->brushSpec));
      break;
    case VEK_INTERIOR_HATCH: setHatch(r->hatchStyle); break;
    case VEK_INTERIOR_STIPPLE:
      setStipple(r->stippleWidth, r->stippleHeight, r->stipple.data());
      break;
    case VEK_INTERIOR_PATTERN:
      setPattern(r->patternWidth, r->patternHeight, r->pattern.data());
      break;
    default: break;
  }
  return style;
}

void freshBrush() {
  // Pattern brushes carry their own colours, so they are not rebuilt on a foreground change. Other
  // styles are rebuilt when there is no brush or its colour differs from the foreground.
  VekGdiCanvas* c = gc();
  if ((!c->brush || c->brushSpec.lbColor != c->textColor) &&
      rec()->interiorStyle != VEK_INTERIOR_PATTERN)
    interiorStyle(rec()->interiorStyle);
}

// ---- Clipping ----------------------------------------------------------------

HRGN clipShape() {
  // The area bounds are inclusive while regions exclude the right and bottom edges: 10..19 becomes
  // 10 to 20. Other clip modes give no region.
  VekGdiCanvas* c = gc();
  VekCanvasRecord* r = rec();
  if (r->clipMode == VEK_CLIP_AREA)
    return CreateRectRgn(r->clipXmin, r->clipYmin, r->clipXmax + 1, r->clipYmax + 1);
  if (r->clipMode == VEK_CLIP_POLYGON)
    return CreatePolygonRgn(reinterpret_cast<const POINT*>(c->clipPoly), c->clipPolyCount, ALTERNATE);
  return nullptr;
}

int setClip(int mode) {
  VekGdiCanvas* c = gc();
  SelectClipRgn(c->dc, nullptr);
  if (c->clipRegion) DeleteObject(c->clipRegion);
  c->clipRegion = nullptr;
  // The record's clip mode is swapped to the requested one only while clipShape builds it, then
  // restored. Any other mode leaves clipping off.
  if (mode == VEK_CLIP_AREA || mode == VEK_CLIP_POLYGON) {
    int kept = rec()->clipMode;
    rec()->clipMode = mode;
    c->clipRegion = clipShape();
    rec()->clipMode = kept;
    SelectClipRgn(c->dc, c->clipRegion);
  }
  return mode;
}

void clipArea(int* xmin, int* xmax, int* ymin, int* ymax) {
  VekCanvasRecord* r = rec();
  // Bounds are stored and applied only while area clipping is in force.
  if (r->clipMode != VEK_CLIP_AREA) return;
  r->clipXmin = *xmin;
  r->clipXmax = *xmax;
  r->clipYmin = *ymin;
  r->clipYmax = *ymax;
  setClip(VEK_CLIP_AREA);
}

// ---- Driver-drawn fills ------------------------------------------------------

// Tiles the pattern or stipple bitmap over the box, clipped to the area
// (consumed) and the canvas clip.
void simFill(HRGN area, int x1, int y1, int x2, int y2) {
  // The area is also limited by the canvas clip, and the canvas clip region is selected back
  // afterwards.
  VekGdiCanvas* c = gc();
  VekCanvasRecord* r = rec();
  if (!area) return;
  if (HRGN clip = clipShape()) {
    CombineRgn(area, area, clip, RGN_AND);
    DeleteObject(clip);
  }
  SelectClipRgn(c->dc, area);
  bool pattern = r->interiorStyle == VEK_INTERIOR_PATTERN;
  HDC tile = pattern ? c->patternDc : c->stippleDc;
  int pw = pattern ? r->patternWidth : r->stippleWidth;
  int ph = pattern ? r->patternHeight : r->stippleHeight;
  // The tile origin snaps to multiples of the tile size so neighbouring fills line up. With pw 10,
  // x1 23 and x2 45: x0 is 20 and across is (22 + 9) / 10 + 1 = 4, covering 20 to 59.
  int x0 = (x1 / pw) * pw, y0 = (y1 / ph) * ph;
  int across = (x2 - x1 + pw - 1) / pw + 1, down = (y2 - y1 + ph - 1) / ph + 1;
  for (int j = 0; j < down; ++j)
    for (int i = 0; i < across; ++i)
      BitBlt(c->dc, x0 + i * pw, y0 + j * ph, pw, ph, tile, 0, 0, c->blitRop);
  SelectClipRgn(c->dc, c->clipRegion);
  DeleteObject(area);
}

void simFillPolygon(const int* points, int count) {
  // The region uses the compacted points, while the bounding box below scans all count + 1 points,
  // including the closing one.
  std::vector<int> kept = vekGdiCompactPolygon(points, count);
  int n = static_cast<int>(kept.size() / 2);
  if (n < 2) return;
  int x1 = points[0], x2 = points[0], y1 = points[1], y2 = points[1];
  for (int i = 0; i <= count; ++i) {
    x1 = std::min(x1, points[2 * i]);
    x2 = std::max(x2, points[2 * i]);
    y1 = std::min(y1, points[2 * i + 1]);
    y2 = std::max(y2, points[2 * i + 1]);
  }
  simFill(CreatePolygonRgn(reinterpret_cast<const POINT*>(kept.data()), n, ALTERNATE), x1, y1, x2, y2);
}

// ---- Primitives --------------------------------------------------------------

void pixel(int x, int y, VekColor colour) {
  // Platform 0 (Win32s) uses SetPixel; the others use SetPixelV, which returns no colour.
  if (vekGdiPlatform() == 0)
    SetPixel(gc()->dc, x, y, vekGdiColorRef(colour));
  else
    SetPixelV(gc()->dc, x, y, vekGdiColorRef(colour));
}

void line(int x1, int y1, int x2, int y2) {
  VekGdiCanvas* c = gc();
  // The pen is brought up to date with the foreground before drawing.
  freshPen();
  MoveToEx(c->dc, x1, y1, nullptr);
  LineTo(c->dc, x2, y2);
  SetPixelV(c->dc, x2, y2, c->textColor);  // LineTo leaves out the end point
}

void rect(int xmin, int xmax, int ymin, int ymax) {
  // Outline only: a null brush is selected for the call, and the right and bottom edges get +1
  // because Rectangle stops one pixel short.
  VekGdiCanvas* c = gc();
  freshPen();
  HGDIOBJ brush = SelectObject(c->dc, GetStockObject(NULL_BRUSH));
  Rectangle(c->dc, xmin, ymin, xmax + 1, ymax + 1);
  SelectObject(c->dc, brush);
}

void box(int xmin, int xmax, int ymin, int ymax) {
  VekGdiCanvas* c = gc();
  // The brush is refreshed before choosing between the driver-drawn and GDI fill.
  freshBrush();
  if (simulatesFill()) {
    simFill(CreateRectRgn(xmin, ymin, xmax + 1, ymax + 1), xmin, ymin, xmax + 1, ymax + 1);
    return;
  }
  SelectObject(c->dc, c->nullPen);
  Rectangle(c->dc, xmin, ymin, xmax + 2, ymax + 2);  // the null pen ends one pixel short
  SelectObject(c->dc, c->pen);
}

POINT anglePoint(int xc, int yc, int w, int h, double a) {
  // a is in degrees counter-clockwise with y downward, hence the subtraction. Offsets are rounded
  // to the nearest pixel: w = 100 and a = 0 give xc + 50, yc.
  return {xc + static_cast<int>(std::floor(w * std::cos(a * kDegree) / 2 + 0.5)),
          yc - static_cast<int>(std::floor(h * std::sin(a * kDegree) / 2 + 0.5))};
}

void arc(int xc, int yc, int w, int h, double a1, double a2) {
  VekGdiCanvas* c = gc();
  POINT s = anglePoint(xc, yc, w, h, a1), e = anglePoint(xc, yc, w, h, a2);
  freshPen();
  // Direction is set each time because it is a property of the context that other code may change.
  SetArcDirection(c->dc, AD_COUNTERCLOCKWISE);
  Arc(c->dc, xc - w / 2, yc - h / 2, xc + w / 2 + 1, yc + h / 2 + 1, s.x, s.y, e.x, e.y);
}

void sector(int xc, int yc, int w, int h, double a1, double a2) {
  VekGdiCanvas* c = gc();
  POINT s = anglePoint(xc, yc, w, h, a1), e = anglePoint(xc, yc, w, h, a2);
  // The box extends two pixels past the radius on the right and bottom, as in box, because the
  // null pen draws the edge short.
  int x1 = xc - w / 2, y1 = yc - h / 2, x2 = xc + w / 2 + 2, y2 = yc + h / 2 + 2;
  freshBrush();
  if (simulatesFill()) {
    // The driver-drawn sector is the angle polygon intersected with the ellipse.
    std::vector<int> poly = vekGdiSectorPolygon(x1, y1, x2, y2, a1, a2);
    HRGN area = CreatePolygonRgn(reinterpret_cast<const POINT*>(poly.data()),
                                 static_cast<int>(poly.size() / 2), ALTERNATE);
    HRGN ellipse = CreateEllipticRgn(x1, y1, x2, y2);
    CombineRgn(area, area, ellipse, RGN_AND);
    DeleteObject(ellipse);
    simFill(area, x1, y1, x2, y2);
    return;
  }
  SetArcDirection(c->dc, AD_COUNTERCLOCKWISE);
  SelectObject(c->dc, c->nullPen);
  Pie(c->dc, x1, y1, x2, y2, s.x, s.y, e.x, e.y);
  SelectObject(c->dc, c->pen);
}

void polyline(const int* points, int n) {
  VekGdiCanvas* c = gc();
  freshPen();
  const POINT* p = reinterpret_cast<const POINT*>(points);
  // Other platforms draw in one call. On Windows 95, 30000 points become pieces of 15000 starting
  // at 0 and 14999, then 2 points from 29998.
  if (vekGdiPlatform() != kWin95Platform) {
    Polyline(c->dc, p, n);
    return;
  }
  // Each piece after the first starts on the last point of the one before.
  for (int start = 0; start < n - 1; start += kPolylinePiece - 1)
    Polyline(c->dc, p + start, std::min(kPolylinePiece, n - start));
}

void fillPolygon(int* points, int n) {
  VekGdiCanvas* c = gc();
  // points must have room for n + 1 pairs; the closing point is written here.
  points[2 * n] = points[0];
  points[2 * n + 1] = points[1];
  if (simulatesFill()) {
    simFillPolygon(points, n);
    return;
  }
  freshBrush();
  HPEN outline = nullptr;
  // With SIMPENFILLPOLY on, solid fills get a 1-pixel outline in the foreground so the fill covers
  // its own edge pixels.
  if (rec()->interiorStyle == VEK_INTERIOR_SOLID && switchOn(c->penFillPolySwitch))
    outline = CreatePen(PS_SOLID, 1, c->textColor);
  SelectObject(c->dc, outline ? outline : c->nullPen);
  Polygon(c->dc, reinterpret_cast<const POINT*>(points), n + 1);
  // The canvas pen is put back, or the null pen if no pen has been made yet.
  SelectObject(c->dc, c->pen ? c->pen : c->nullPen);
  if (outline) DeleteObject(outline);
}

void setClipPolygon(int* points, int n) {
  VekGdiCanvas* c = gc();
  points[2 * n] = points[0];
  points[2 * n + 1] = points[1];
  std::vector<int> kept = vekGdiCompactPolygon(points, n);
  // Room for one extra point is left for a closing pair. The old polygon is freed only after the
  // copy succeeds.
  auto* copy = static_cast<int*>(std::malloc((kept.size() + 2) * sizeof(int)));
  if (!copy) return;  // the clip polygon in force stays
  std::memcpy(copy, kept.data(), kept.size() * sizeof(int));
  std::free(c->clipPoly);
  c->clipPoly = copy;
  c->clipPolyCount = static_cast<int>(kept.size() / 2);
  // A new polygon takes effect at once only while polygon clipping is on.
  if (rec()->clipMode == VEK_CLIP_POLYGON) setClip(VEK_CLIP_POLYGON);
}

void poly(int mode, int* points, int n) {
  // The fill, closed-line and clip modes write a closing pair at points[2n], so they need room for
  // n + 1 pairs.
  if (n <= 0) return;
  switch (mode) {
    case VEK_POLY_FILL: fillPolygon(points, n); break;
    case VEK_POLY_CLOSED_LINES:
      points[2 * n] = points[0];
      points[2 * n + 1] = points[1];
      polyline(points, n + 1);
      break;
    case VEK_POLY_OPEN_LINES: polyline(points, n); break;
    case VEK_POLY_CLIP: setClipPolygon(points, n); break;
    default: break;
  }
}

void clear() {
  VekGdiCanvas* c = gc();
  VekCanvasRecord* r = rec();
  // The clip is lifted so the whole surface is cleared, then the record's mode is applied again.
  if (r->clipMode != VEK_CLIP_OFF) SelectClipRgn(c->dc, nullptr);
  RECT all = {0, 0, r->width, r->height};
  FillRect(c->dc, &all, c->backBrush);
  setClip(r->clipMode);
}

void scrollArea(int xmin, int xmax, int ymin, int ymax, int dx, int dy) {
  RECT area = {xmin, ymin, xmax + 1, ymax + 1};
  // Only the pixels move; the uncovered part is left as it was.
  ScrollDC(gc()->dc, dx, dy, &area, nullptr, nullptr, nullptr);
}

// ---- Colours and modes -------------------------------------------------------

VekColor foreground(VekColor colour) {
  // Pens and brushes are rebuilt lazily when freshPen or freshBrush sees this colour differ.
  gc()->textColor = vekGdiColorRef(colour);
  SetTextColor(gc()->dc, gc()->textColor);
  return colour;
}

VekColor background(VekColor colour) {
  VekGdiCanvas* c = gc();
  c->backColor = vekGdiColorRef(colour);
  SetBkColor(c->dc, c->backColor);
  if (c->backBrush) DeleteObject(c->backBrush);
  // clear fills with this brush.
  c->backBrush = CreateSolidBrush(c->backColor);
  return colour;
}

int backOpacity(int value) {
  SetBkMode(gc()->dc, value == VEK_OPAQUE ? OPAQUE : TRANSPARENT);
  return value;
}

int writeMode(int mode) {
  VekGdiCanvas* c = gc();
  // NOT XOR transfers bitmaps with SRCINVERT as XOR does.
  SetROP2(c->dc, mode == VEK_WRITE_XOR ? R2_XORPEN : mode == VEK_WRITE_NOT_XOR ? R2_NOTXORPEN : R2_COPYPEN);
  // blitRop also drives image puts and the driver's tile fills.
  c->blitRop = mode == VEK_WRITE_REPLACE ? SRCCOPY : SRCINVERT;
  return mode;
}

int lineStyle(int style) {
  // Values 0 to 4 become the pen style directly. Others keep the current style, but the pen is
  // still rebuilt.
  if (style >= 0 && style <= 4) gc()->penSpec.lopnStyle = static_cast<UINT>(style);
  makePen();
  return style;
}

int lineWidth(int width) {
  gc()->penSpec.lopnWidth.x = width;
  makePen();
  return width;
}

void palette(int n, const VekColor* colours, int) {
  VekGdiCanvas* c = gc();
  // Palettes apply only at 8 bits or fewer. Below 246 colours, the first 10 system entries are
  // copied ahead of them: 16 colours give 26 entries, with the user's colours at 10 to 25.
  if (rec()->bpp > 8 || n <= 0) return;
  int system = n < 246 ? 10 : 0;
  int total = n + system;
  std::vector<unsigned char> block(sizeof(LOGPALETTE) + total * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(total);
  if (system) GetSystemPaletteEntries(c->dc, 0, system, lp->palPalEntry);
  for (int i = 0; i < n; ++i)
    lp->palPalEntry[system + i] = {static_cast<BYTE>(colours[i] >> 16), static_cast<BYTE>(colours[i] >> 8),
                                   static_cast<BYTE>(colours[i]), 0};
  for (int i = 0; i < total; ++i) lp->palPalEntry[i].peFlags = PC_NOCOLLAPSE;
  HPALETTE made = CreatePalette(lp);
  if (!made) return;
  if (c->palette) {
    // The earlier palette is swapped out before deletion; the original is kept in oldPalette each
    // time.
    SelectPalette(c->dc, c->oldPalette, FALSE);
    DeleteObject(c->palette);
  }
  c->palette = made;
  c->oldPalette = SelectPalette(c->dc, made, FALSE);
  RealizePalette(c->dc);
}

int activate(void* canvas) {
  // The toolkit canvas overrides this to also reread its window size.
  vekGdiSetActiveCanvas(static_cast<VekGdiCanvas*>(canvas));
  return 0;
}

void deactivate() { vekGdiSetActiveCanvas(nullptr); }

// ---- Driver attributes -------------------------------------------------------

void* getHdc() { return gc()->dc; }
void keepFirst(char* into, void* data) {
  // Only the first character is kept, making a one-character string. Null data leaves that
  // character unchanged.
  if (data) into[0] = static_cast<const char*>(data)[0];
  into[1] = '\0';
}
void setPenFillPoly(void* d) { keepFirst(gc()->penFillPolySwitch, d); }
void* getPenFillPoly() { return gc()->penFillPolySwitch; }
void setPattern8x8(void* d) { keepFirst(gc()->pattern8x8Switch, d); }
void* getPattern8x8() { return gc()->pattern8x8Switch; }
void setXorText(void* d) { keepFirst(gc()->xorTextSwitch, d); }
void* getXorText() { return gc()->xorTextSwitch; }

void setImagePoints(void* data) {
  VekGdiCanvas* c = gc();
  // Null turns the points off; otherwise the whole imagePoints array is copied from data.
  c->imagePointsOn = data != nullptr;
  if (data) std::memcpy(c->imagePoints, data, sizeof c->imagePoints);
}

void setImageMask(void* data) {
  VekGdiCanvas* c = gc();
  if (c->imageMask) DeleteObject(c->imageMask);
  c->imageMask = nullptr;
  if (!data) return;
  // data is width and height as ints, followed by mask bytes. The mask is built inverted, and null
  // or a non-positive size leaves no mask.
  const int* size = static_cast<const int*>(data);
  int w = size[0], h = size[1];
  if (w <= 0 || h <= 0) return;
  std::vector<unsigned char> bits =
      vekGdiMaskBitmap(w, h, reinterpret_cast<const unsigned char*>(size + 2), 1);
  c->imageMask = CreateBitmap(w, h, 1, 1, bits.data());
}

void* none() { return nullptr; }
void noSet(void*) {}

// Registered on every canvas by vekGdiCreateCanvas. HDC is read-only, and the two image attributes
// are write-only.
const VekAttribute kAttributes[] = {
    {.name = "HDC", .set = noSet, .get = getHdc},
    {.name = "SIMPENFILLPOLY", .set = setPenFillPoly, .get = getPenFillPoly},
    {.name = "SIMPATTERN8X8", .set = setPattern8x8, .get = getPattern8x8},
    {.name = "SIMXORTEXT", .set = setXorText, .get = getXorText},
    {.name = "IMAGEPOINTS", .set = setImagePoints, .get = none},
    {.name = "IMAGEMASK", .set = setImageMask, .get = none},
};

}  // namespace

int vekGdiPlatform() {
  if (platformId < 0) {
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    // If the version cannot be read, the NT family is assumed.
    platformId = GetVersionExA(&info) ? static_cast<int>(info.dwPlatformId) : kNtPlatform;
  }
  return platformId;
}

// A negative value makes the next vekGdiPlatform call read the version again.
void vekGdiSetPlatform(int platform) { platformId = platform; }

COLORREF vekGdiColorRef(VekColor colour) {
  // With no active canvas, 24 bits gives a plain RGB value rather than a palette-relative one.
  return vekGdiColorRef(colour, activeCanvas ? activeCanvas->record->bpp : 24);
}

VekGdiCanvas* vekGdiActiveCanvas() { return activeCanvas; }
void vekGdiSetActiveCanvas(VekGdiCanvas* canvas) { activeCanvas = canvas; }

VekGdiCanvas* vekGdiCreateCanvas(VekCanvasRecord* record, HWND window, HDC dc, int kind) {
  auto* c = static_cast<VekGdiCanvas*>(std::calloc(1, sizeof(VekGdiCanvas)));
  // The clip buffer holds four corners plus the closing pair; the caller fills in the corners.
  auto* clip = static_cast<int*>(std::calloc(2 * 4 + 2, sizeof(int)));
  if (!c || !clip) {
    std::free(c);
    std::free(clip);
    return nullptr;
  }
  c->record = record;
  c->window = window;
  c->dc = dc;
  record->driverCanvas = c;
  record->invertY = 1;
  // No drawing pen exists yet; freshPen makes it on first use. The three switches default to '1'.
  c->nullPen = CreatePen(PS_NULL, 0, 0);
  c->penSpec = {PS_SOLID, {1, 0}, 0};
  c->brushSpec = {BS_SOLID, 0, HS_BDIAGONAL};
  c->clipPoly = clip;
  c->clipPolyCount = 4;
  c->kind = kind;
  c->blitRop = SRCCOPY;
  SetStretchBltMode(dc, COLORONCOLOR);
  for (char* s : {c->penFillPolySwitch, c->pattern8x8Switch, c->xorTextSwitch}) s[0] = '1';
  for (const VekAttribute& a : kAttributes) vekRegisterAttribute(record, &a);
  return c;
}

void vekGdiKillCanvas(VekGdiCanvas* c) {
  // Neither the context nor the struct is released here; the context's kill routine does both.
  if (!c) return;
  std::free(c->clipPoly);
  std::free(c->dibCache);
  if (c->clipRegion) {
    SelectClipRgn(c->dc, nullptr);
    DeleteObject(c->clipRegion);
  }
  freeMemoryBitmap(&c->patternDc, &c->patternOldBitmap, &c->patternBitmap);
  freeMemoryBitmap(&c->stippleDc, &c->stippleOldBitmap, &c->stippleBitmap);
  if (c->imageMask) DeleteObject(c->imageMask);
  // Each saved original is selected back before the object that replaced it is deleted.
  if (c->oldFont) SelectObject(c->dc, c->oldFont);
  if (c->font) DeleteObject(c->font);
  if (c->oldPen) SelectObject(c->dc, c->oldPen);
  if (c->pen) DeleteObject(c->pen);
  if (c->oldBrush) SelectObject(c->dc, c->oldBrush);
  if (c->brush) DeleteObject(c->brush);
  if (c->palette) {
    SelectPalette(c->dc, c->oldPalette, FALSE);
    DeleteObject(c->palette);
  }
  if (c->nullPen) DeleteObject(c->nullPen);
  if (c->backBrush) DeleteObject(c->backBrush);
  if (activeCanvas == c) activeCanvas = nullptr;
}

void vekGdiRestoreState(VekGdiCanvas* c) {
  // Puts every stored setting back into the context, taking opacity and write mode from the record
  // and resetting text alignment to baseline-left.
  SelectClipRgn(c->dc, c->clipRegion);
  SetTextColor(c->dc, c->textColor);
  SetBkColor(c->dc, c->backColor);
  SetBkMode(c->dc, c->record->backOpacity == VEK_OPAQUE ? OPAQUE : TRANSPARENT);
  int mode = c->record->writeMode;
  SetROP2(c->dc, mode == VEK_WRITE_XOR ? R2_XORPEN : mode == VEK_WRITE_NOT_XOR ? R2_NOTXORPEN : R2_COPYPEN);
  SetTextAlign(c->dc, TA_BASELINE | TA_LEFT);
  if (c->pen) SelectObject(c->dc, c->pen);
  if (c->brush) SelectObject(c->dc, c->brush);
  if (c->font) SelectObject(c->dc, c->font);
}

void vekGdiInitTable(VekCanvasRecord* record) {
  VekCanvasOps& o = record->ops;
  o.pixel = pixel;
  o.line = line;
  o.poly = poly;
  o.rect = rect;
  o.box = box;
  o.arc = arc;
  o.sector = sector;
  o.scrollArea = scrollArea;
  o.clip = setClip;
  o.clipArea = clipArea;
  o.backOpacity = backOpacity;
  o.writeMode = writeMode;
  o.lineStyle = lineStyle;
  o.lineWidth = lineWidth;
  // Styles above 3 are returned unchanged without touching the brush.
  o.interiorStyle = [](int style) { return style > 3 ? style : interiorStyle(style); };
  o.hatch = setHatch;
  o.stipple = setStipple;
  o.pattern = setPattern;
  o.palette = palette;
  o.background = background;
  o.foreground = foreground;
  o.activate = activate;
  o.deactivate = deactivate;
  o.clear = clear;
  vekGdiInitTextSlots(&o);
  vekGdiInitImageSlots(&o);
  vekGdiInitServerImageSlots(&o);
}
