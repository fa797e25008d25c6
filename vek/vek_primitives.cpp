// Pixel-coordinate primitives, polygons and clipping of the active canvas:
// each converts canvas coordinates to device pixels, applies the software
// clip tests where clipping is routed to the renderer and calls the slot.
#include <climits>
#include <cmath>
#include <cstring>

#include "vek/vek_driver.h"
#include "vek/vek_sim.h"

namespace {

// vekGetClipPoly hands out at most this many points (its buffer's size).
constexpr int kClipPolyCopyMax = 199;
// Implements the pixel-space drawing and clipping calls over the active canvas record. Each call
// maps coordinates through the origin and optional y inversion, saturating to int, switches to
// pixel mode, then calls either a vekSim routine or the record's ops slot. Clip state (mode, area
// rectangle, polygon points) lives in the record, and the getters undo the device mapping when
// reading it back. Polygons need vekBegin, then vekVertex calls, then vekEnd; ending in
// VEK_POLY_CLIP mode also stores the points as the clip polygon. clipPolyCopy is shared scratch
// that every vekGetClipPoly call overwrites.
int clipPolyCopy[2 * kClipPolyCopyMax];

VekCanvasRecord* active() { return vekActiveRecord(); }

// Passes 0 to select pixel mode; vekEnd passes 1 before sending a world polygon.
void pixelMode() { vekWorldModeSwitch(0); }

// Converts a rectangle; with invertY the y pair is swapped so ymin stays lower.
void deviceRect(const VekCanvasRecord* r, int* xmin, int* xmax, int* ymin, int* ymax) {
  *xmin = vekDeviceX(r, *xmin);
  *xmax = vekDeviceX(r, *xmax);
  // Inversion reverses the order of the y pair: with height 100, ymin 10 and ymax 20 map to 89 and
  // 79, and the swap restores 79 and 89.
  int y0 = vekDeviceY(r, *ymin), y1 = vekDeviceY(r, *ymax);
  if (r->invertY) std::swap(y0, y1);
  *ymin = y0;
  *ymax = y1;
}

bool clipRouted(const VekCanvasRecord* r) {
  // Used only by the arc and sector path: true when either clip-simulation bit is set and clipping
  // is not off, whichever clip mode is active.
  return (r->simulateMode & (VEK_SIM_CLIP_AREA | VEK_SIM_CLIP_POLYGON)) &&
         r->clipMode != VEK_CLIP_OFF;
}

// Whether a device point survives the routed clip tests.
bool pointPasses(const VekCanvasRecord* r, int x, int y) {
  // Each test also requires its own clip mode, so at most one of them applies.
  if (vekAreaTest(r)) return vekSimClipPointRect(x, y);
  if (vekPolygonTest(r)) return vekSimClipPointPoly(x, y);
  return true;
}

}  // namespace

int vekSaturate(long long v) {
  // Clamps to the int range, so 3000000000 becomes INT_MAX instead of wrapping.
  return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

int vekSaturate(double v) {
  // NaN yields 0; in-range values truncate toward zero, so -2.7 gives -2.
  if (std::isnan(v)) return 0;
  if (v <= INT_MIN) return INT_MIN;
  if (v >= INT_MAX) return INT_MAX;
  return static_cast<int>(v);
}

int vekDeviceX(const VekCanvasRecord* r, long long x) {
  // The origin is added in long long before saturating, so a large origin plus a large coordinate
  // clamps rather than overflowing.
  if (r->useOrigin) x += r->originX;
  return vekSaturate(x);
}

int vekDeviceY(const VekCanvasRecord* r, long long y) {
  if (r->useOrigin) y += r->originY;
  // Inversion follows the origin shift: height 100, originY 5 and y 0 give 5, then 94.
  if (r->invertY) y = r->height - 1LL - y;
  return vekSaturate(y);
}

bool vekAreaTest(const VekCanvasRecord* r) {
  return (r->simulateMode & VEK_SIM_CLIP_AREA) && r->clipMode == VEK_CLIP_AREA;
}

bool vekPolygonTest(const VekCanvasRecord* r) {
  return (r->simulateMode & VEK_SIM_CLIP_POLYGON) && r->clipMode == VEK_CLIP_POLYGON;
}

void vekSendClipPolygons(VekCanvasRecord* r) {
  if (r->clipPolyCount > 0) r->ops.poly(VEK_POLY_CLIP, r->clipPoly.data(), r->clipPolyCount);
  if (r->clipPolyCountW > 0 && r->ops.worldPoly)
    r->ops.worldPoly(VEK_POLY_CLIP, r->clipPolyW.data(), r->clipPolyCountW);
}

int vekClip(int mode) {
  VekCanvasRecord* r = active();
  int previous = r->clipMode;
  // Always returns the previous mode; a query or an unchanged mode makes no driver call.
  if (mode == VEK_QUERY || mode == previous) return previous;
  // Polygon clipping is refused while no clip polygon is stored.
  if (mode == VEK_CLIP_POLYGON && r->clipPolyCount == 0) return previous;
  pixelMode();
  // The stored mode is what the driver reports, which may differ from the requested one.
  r->clipMode = r->ops.clip(mode);
  return previous;
}

void vekClipArea(int xmin, int xmax, int ymin, int ymax) {
  if (!vekCheckBox(xmin, xmax, ymin, ymax)) return;
  VekCanvasRecord* r = active();
  deviceRect(r, &xmin, &xmax, &ymin, &ymax);
  // An unchanged device rectangle skips the driver call.
  if (xmin == r->clipXmin && xmax == r->clipXmax && ymin == r->clipYmin && ymax == r->clipYmax)
    return;
  pixelMode();
  // The driver may adjust the corners through the pointers, and the adjusted values are what get
  // stored.
  r->ops.clipArea(&xmin, &xmax, &ymin, &ymax);
  r->clipXmin = xmin;
  r->clipXmax = xmax;
  r->clipYmin = ymin;
  r->clipYmax = ymax;
}

int vekGetClipArea(int* xmin, int* xmax, int* ymin, int* ymax) {
  VekCanvasRecord* r = active();
  long long y0 = r->clipYmin, y1 = r->clipYmax;
  // Undoes deviceRect: inverting both stored y values swaps their roles, so the stored ymax
  // produces the returned ymin.
  if (r->invertY) {
    y0 = r->height - 1LL - r->clipYmax;
    y1 = r->height - 1LL - r->clipYmin;
  }
  long long ox = r->useOrigin ? r->originX : 0, oy = r->useOrigin ? r->originY : 0;
  if (xmin) *xmin = vekSaturate(r->clipXmin - ox);
  if (xmax) *xmax = vekSaturate(r->clipXmax - ox);
  if (ymin) *ymin = vekSaturate(y0 - oy);
  if (ymax) *ymax = vekSaturate(y1 - oy);
  return r->clipMode;
}

const int* vekGetClipPoly(int* n) {
  VekCanvasRecord* r = active();
  // The count is reported even when no points are returned, including counts above
  // kClipPolyCopyMax.
  if (n) *n = r->clipPolyCount;
  if (r->clipPolyCount == 0 || r->clipPolyCount > kClipPolyCopyMax) return nullptr;
  long long ox = r->useOrigin ? r->originX : 0, oy = r->useOrigin ? r->originY : 0;
  for (int i = 0; i < r->clipPolyCount; ++i) {
    long long y = r->clipPoly[2 * i + 1];
    if (r->invertY) y = r->height - 1LL - y;
    clipPolyCopy[2 * i] = vekSaturate(r->clipPoly[2 * i] - ox);
    clipPolyCopy[2 * i + 1] = vekSaturate(y - oy);
  }
  return clipPolyCopy;
}

void vekGetCanvasSize(int* width, int* height, double* widthMm, double* heightMm) {
  VekCanvasRecord* r = active();
  if (width) *width = r->width;
  if (height) *height = r->height;
  if (widthMm) *widthMm = r->widthMm;
  if (heightMm) *heightMm = r->heightMm;
}

void vekMmToPixel(double mmX, double mmY, int* px, int* py) {
  VekCanvasRecord* r = active();
  // Millimetres times resolution, saturated; 10 mm at 3.5 pixels per mm gives 35.
  if (px) *px = vekSaturate(mmX * r->xRes);
  if (py) *py = vekSaturate(mmY * r->yRes);
}

void vekPixelToMm(int px, int py, double* mmX, double* mmY) {
  VekCanvasRecord* r = active();
  // Dividing by a zero resolution gives an infinity or NaN.
  if (mmX) *mmX = px / r->xRes;
  if (mmY) *mmY = py / r->yRes;
}

void vekOrigin(int x, int y) {
  VekCanvasRecord* r = active();
  r->originX = x;
  r->originY = y;
  // A zero origin clears useOrigin, so the device mapping skips the offset.
  r->useOrigin = x != 0 || y != 0;
}

void vekInvertY(int* y) {
  VekCanvasRecord* r = active();
  if (!r->invertY) return;
  // With height 100, originY 5 and y 10: 99 - 10 - 10 gives 79; nothing changes unless invertY is
  // set.
  long long v = r->height - 1LL - *y;
  if (r->useOrigin) v -= 2LL * r->originY;
  *y = vekSaturate(v);
}

// The x coordinate is ignored.
void vekInvertYPoint(int, int* y) { vekInvertY(y); }

void vekPixel(int x, int y, VekColor colour) {
  VekCanvasRecord* r = active();
  x = vekDeviceX(r, x);
  y = vekDeviceY(r, y);
  pixelMode();
  // The clip tests run on device coordinates, after the mapping.
  if (!pointPasses(r, x, y)) return;
  r->ops.pixel(x, y, colour);
}

void vekMark(int x, int y) {
  VekCanvasRecord* r = active();
  // A mark of size 1 is drawn as a foreground pixel through vekPixel.
  if (r->markSize == 1) {
    vekPixel(x, y, r->foreground);
    return;
  }
  x = vekDeviceX(r, x);
  y = vekDeviceY(r, y);
  pixelMode();
  if (!pointPasses(r, x, y)) return;
  r->ops.mark(x, y);
}

void vekLine(int x1, int y1, int x2, int y2) {
  VekCanvasRecord* r = active();
  // A zero-length line becomes one foreground pixel.
  if (x1 == x2 && y1 == y2) {
    vekPixel(x1, y1, r->foreground);
    return;
  }
  x1 = vekDeviceX(r, x1);
  y1 = vekDeviceY(r, y1);
  x2 = vekDeviceX(r, x2);
  y2 = vekDeviceY(r, y2);
  pixelMode();
  // Clipping is done here only when line simulation is off: area clipping trims the endpoints and
  // drops lines fully outside, while polygon clipping draws the pieces itself.
  if (!(r->simulateMode & VEK_SIM_LINE)) {
    if (vekAreaTest(r)) {
      if (!vekSimClipLine(&x1, &y1, &x2, &y2)) return;
    } else if (vekPolygonTest(r)) {
      vekSimPolyClippedLine(x1, y1, x2, y2);
      return;
    }
  }
  r->ops.line(x1, y1, x2, y2);
}

void vekRect(int xmin, int xmax, int ymin, int ymax) {
  if (!vekCheckBox(xmin, xmax, ymin, ymax)) return;
  VekCanvasRecord* r = active();
  deviceRect(r, &xmin, &xmax, &ymin, &ymax);
  pixelMode();
  const int sides[4][4] = {{xmin, ymin, xmin, ymax},
                           {xmin, ymax, xmax, ymax},
                           {xmax, ymax, xmax, ymin},
                           {xmax, ymin, xmin, ymin}};
  // Clipping is switched off around the four trimmed sides so the driver does not clip them again,
  // then area mode is restored; both switches go through vekClip and ops.clip.
  if (vekAreaTest(r)) {
    vekClip(VEK_CLIP_OFF);
    for (const auto& s : sides) {
      int x1 = s[0], y1 = s[1], x2 = s[2], y2 = s[3];
      if (vekSimClipLine(&x1, &y1, &x2, &y2)) r->ops.line(x1, y1, x2, y2);
    }
    vekClip(VEK_CLIP_AREA);
    return;
  }
  if (vekPolygonTest(r)) {
    for (const auto& s : sides) vekSimPolyClippedLine(s[0], s[1], s[2], s[3]);
    return;
  }
  r->ops.rect(xmin, xmax, ymin, ymax);
}

void vekBox(int xmin, int xmax, int ymin, int ymax) {
  if (!vekCheckBox(xmin, xmax, ymin, ymax)) return;
  VekCanvasRecord* r = active();
  // The hollow case hands the canvas coordinates to vekRect, which does its own device conversion.
  if (r->interiorStyle == VEK_INTERIOR_HOLLOW) {
    vekRect(xmin, xmax, ymin, ymax);
    return;
  }
  deviceRect(r, &xmin, &xmax, &ymin, &ymax);
  pixelMode();
  if (!(r->simulateMode & VEK_SIM_BOX)) {
    if (vekAreaTest(r)) {
      if (!vekSimClipBox(&xmin, &xmax, &ymin, &ymax)) return;
    } else if (vekPolygonTest(r)) {
      vekSimBox(xmin, xmax, ymin, ymax);
      return;
    }
  }
  r->ops.box(xmin, xmax, ymin, ymax);
}

namespace {

// Angle reduction of vekArc and vekSector; false when nothing is to be drawn.
bool arcAngles(int w, int h, double* a1, double* a2) {
  // Equal angles or a zero width or height draw nothing.
  if (*a1 == *a2 || w == 0 || h == 0) return false;
  if (std::isnan(*a1) || std::isnan(*a2) || std::isinf(*a1) || std::isinf(*a2)) return false;
  *a1 = std::fmod(*a1, 360.0);
  *a2 = std::fmod(*a2, 360.0);
  // fmod keeps the sign, so -90 stays -90; the end angle is raised above the start, so 350 to 10
  // becomes 350 to 370.
  if (*a2 <= *a1) *a2 += 360.0;
  return true;
}

void arcOrSector(bool sector, int xc, int yc, int w, int h, double a1, double a2) {
  VekCanvasRecord* r = active();
  if (!arcAngles(w, h, &a1, &a2)) return;
  xc = vekDeviceX(r, xc);
  yc = vekDeviceY(r, yc);
  pixelMode();
  int bit = sector ? VEK_SIM_SECTOR : VEK_SIM_ARC;
  // The sim routine is used when this shape's simulation bit is clear but clipping is routed.
  if (!(r->simulateMode & bit) && clipRouted(r)) {
    (sector ? vekSimSector : vekSimArc)(xc, yc, w, h, a1, a2);
    return;
  }
  (sector ? r->ops.sector : r->ops.arc)(xc, yc, w, h, a1, a2);
}

}  // namespace

void vekArc(int xc, int yc, int w, int h, double angle1, double angle2) {
  arcOrSector(false, xc, yc, w, h, angle1, angle2);
}

void vekSector(int xc, int yc, int w, int h, double angle1, double angle2) {
  // A hollow interior draws only the arc outline.
  if (active()->interiorStyle == VEK_INTERIOR_HOLLOW) {
    vekArc(xc, yc, w, h, angle1, angle2);
    return;
  }
  arcOrSector(true, xc, yc, w, h, angle1, angle2);
}

void vekText(int x, int y, const char* text) {
  if (!text || !*text) return;
  VekCanvasRecord* r = active();
  x = vekDeviceX(r, x);
  y = vekDeviceY(r, y);
  pixelMode();
  // Only area clipping is applied to text; the sim routine's false result skips the draw.
  if (vekAreaTest(r) && !vekSimTextClipped(x, y, text)) return;
  r->ops.text(x, y, text);
}

void vekBegin(int mode) {
  VekCanvasRecord* r = active();
  // A hollow fill is drawn as a closed outline.
  if (mode == VEK_POLY_FILL && r->interiorStyle == VEK_INTERIOR_HOLLOW)
    mode = VEK_POLY_CLOSED_LINES;
  int sim = r->simulateMode;
  bool lines = mode == VEK_POLY_OPEN_LINES || mode == VEK_POLY_CLOSED_LINES;
  // Any clip-simulation bit forces simulation, whatever the current clip mode.
  r->polySimulated = (lines && (sim & VEK_SIM_POLYLINE)) ||
                     (mode == VEK_POLY_FILL && (sim & VEK_SIM_POLYGON)) ||
                     (sim & (VEK_SIM_CLIP_AREA | VEK_SIM_CLIP_POLYGON));
  // A zero capacity triggers an initial allocation before any vertex arrives.
  if (r->polyCapacity == 0) vekGrowVertices(&r->polyPoints, &r->polyCapacity, 0);
  if (r->polyCapacityW == 0) vekGrowVertices(&r->polyPointsW, &r->polyCapacityW, 0);
  r->polyCount = 0;
  r->polyMode = mode;
}

void vekVertex(int x, int y) {
  VekCanvasRecord* r = active();
  // Each pixel vertex marks the polygon as pixel-space.
  r->polyIsWorld = 0;
  vekGrowVertices(&r->polyPoints, &r->polyCapacity, r->polyCount);
  r->polyPoints[2 * r->polyCount] = vekDeviceX(r, x);
  r->polyPoints[2 * r->polyCount + 1] = vekDeviceY(r, y);
  ++r->polyCount;
}

void vekEnd() {
  VekCanvasRecord* r = active();
  int n = r->polyCount;
  // The count resets before drawing, so even a polygon that is too short is discarded.
  r->polyCount = 0;
  // Open polylines need 2 points; closed lines, fills and clip polygons need 3.
  int least = r->polyMode == VEK_POLY_OPEN_LINES ? 2 : 3;
  if (n < least) return;
  // A world polygon only reaches here with a worldPoly slot, which routing
  // clears, so routed polygons are always in pixels.
  if (r->polySimulated) {
    vekSimPoly(r->polyMode, r->polyPoints.data(), n);
  } else if (r->polyIsWorld) {
    vekWorldModeSwitch(1);
    r->ops.worldPoly(r->polyMode, r->polyPointsW.data(), n);
  } else {
    pixelMode();
    r->ops.poly(r->polyMode, r->polyPoints.data(), n);
  }
  // A clip polygon is also kept as the new clip region, replacing both the pixel and the world
  // lists.
  if (r->polyMode != VEK_POLY_CLIP) return;
  r->clipPoly.clear();
  r->clipPolyW.clear();
  r->clipPolyCount = r->clipPolyCountW = 0;
  // Room for n + 1 points, one spare point beyond those copied.
  std::size_t room = 2 * (static_cast<std::size_t>(n) + 1);
  if (r->polyIsWorld) {
    r->clipPolyW.assign(r->polyPointsW.begin(), r->polyPointsW.begin() + 2 * n);
    r->clipPolyW.resize(room);
    r->clipPolyCountW = n;
  } else {
    r->clipPoly.assign(r->polyPoints.begin(), r->polyPoints.begin() + 2 * n);
    r->clipPoly.resize(room);
    r->clipPolyCount = n;
  }
}
