// World coordinates: window, viewport and the transformation onto canvas
// pixels, the world forms of the primitives and images, and measures in
// millimetres. Without a world slot (or with clipping routed to the
// renderer) each world call converts and calls its pixel form. Conversions
// saturate; a NaN coordinate draws nothing.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "vek/vek_sim.h"

namespace {

// The canvas that every world call uses, set by vekWorldActivate; it is null until then.
VekCanvasRecord* worldRecord = nullptr;

// vekWorldGetClipPoly hands out at most this many points.
constexpr int kClipPolyCopyMax = 199;
// Static storage that vekWorldGetClipPoly returns. Each call overwrites it.
double clipPolyCopy[2 * kClipPolyCopyMax];

// Converts font sizes in both directions. In vekWorldFont 10 mm becomes trunc(28.4) = 28 points.
constexpr double kPointsPerMm = 2.84;

VekCanvasRecord* rec() { return worldRecord; }

// Without an active canvas every world call does nothing, and the getters
// read this all-zero transformation.
const VekWorld kNoWorld{};
const VekWorld& worldOrNeutral() { return rec() ? rec()->world : kNoWorld; }

// Clipping counts as routed when the simulation handles area or polygon clipping and clipping is
// not off. Then the world slots are bypassed (worldMark tests the point itself instead), so the
// clip is applied in pixels.
bool clipRoutedOn(const VekCanvasRecord* r) {
  return (r->simulateMode & (VEK_SIM_CLIP_AREA | VEK_SIM_CLIP_POLYGON)) &&
         r->clipMode != VEK_CLIP_OFF;
}

// The direct path: the driver takes world units itself.
template <typename Slot>
bool direct(Slot slot) {
  // Needs rec() non-null; every caller checks that first. On success it switches the canvas to
  // world mode before the caller invokes the slot.
  if (!slot || clipRoutedOn(rec())) return false;
  vekWorldModeSwitch(1);
  return true;
}

// Only NaN is rejected; infinities pass and saturate in the conversions.
bool isNumber(double v) { return !std::isnan(v); }

// A world point in canvas pixels; false for NaN.
bool toCanvas(double wx, double wy, int* x, int* y) {
  if (!rec() || !isNumber(wx) || !isNumber(wy)) return false;
  // Saturation keeps points far outside the window within int.
  vekWorldToCanvas(wx, wy, x, y);
  return true;
}

// A pixel length in world units; 0 without an active canvas.
double worldLengthX(int pixels) { return rec() ? std::fabs(pixels / rec()->world.sx) : 0.0; }
// fabs makes the length positive even when an axis is flipped by a negative scale.
double worldLengthY(int pixels) { return rec() ? std::fabs(pixels / rec()->world.sy) : 0.0; }

bool lengthX(double l, int* out) {
  if (!rec() || !isNumber(l)) return false;
  *out = vekSaturate(l * rec()->world.sx);
  return true;
}

bool lengthY(double l, int* out) {
  if (!rec() || !isNumber(l)) return false;
  *out = vekSaturate(l * rec()->world.sy);
  return true;
}

void tellTransformChanged(VekCanvasRecord* r) {
  // The driver is told only while the canvas is in world mode, and -1 is passed instead of a mode.
  if (r->worldMode == 1) r->ops.coordinateModeChanged(-1);
}

// Enlarges a w x h array by whole factors so that it covers the millimetre
// size, then hands it to `set`.
template <typename T>
void enlarged(int w, int h, const T* source, double widthMm, double heightMm,
              void (*set)(int, int, const T*)) {
  if (!rec() || w < 1 || h < 1 || !source) return;
  int px = 0, py = 0;
  vekMmToPixel(widthMm, heightMm, &px, &py);
  // Each factor is rounded to the nearest whole number and is at least 1. A 4-pixel source
  // covering 30 pixels gives trunc(7.5 + 0.5) = 8.
  int fx = std::max(1, vekSaturate(std::trunc(static_cast<double>(px) / w + 0.5)));
  int fy = std::max(1, vekSaturate(std::trunc(static_cast<double>(py) / h + 0.5)));
  // Computed in long long so the size test cannot overflow. Sizes beyond int or the plane byte
  // limit set nothing.
  long long W = static_cast<long long>(w) * fx, H = static_cast<long long>(h) * fy;
  if (W > INT32_MAX || H > INT32_MAX || W * H * static_cast<long long>(sizeof(T)) > kVekMaxPlaneBytes)
    return;
  T* big = new (std::nothrow) T[static_cast<std::size_t>(W * H)];
  if (!big) return;
  for (long long y = 0; y < H; ++y)
    for (long long x = 0; x < W; ++x) big[y * W + x] = source[(y / fy) * w + x / fx];
  set(static_cast<int>(W), static_cast<int>(H), big);
  // The buffer is freed as soon as set returns, so set must copy what it keeps.
  delete[] big;
}

}  // namespace

void vekWorldInit(VekCanvasRecord* r) {
  VekWorld& w = r->world;
  // The window defaults to the canvas size in millimetres and the viewport to its full pixel
  // range.
  w.windowXmin = 0;
  w.windowXmax = r->widthMm;
  w.windowYmin = 0;
  w.windowYmax = r->heightMm;
  w.viewportXmin = 0;
  w.viewportXmax = r->width - 1;
  w.viewportYmin = 0;
  w.viewportYmax = r->height - 1;
  vekWorldUpdate(r);
}

void vekWorldUpdate(VekCanvasRecord* r) {
  VekWorld& w = r->world;
  // The differences are taken in long long so extreme viewports cannot overflow int.
  double vx = static_cast<double>(static_cast<long long>(w.viewportXmax) - w.viewportXmin);
  double vy = static_cast<double>(static_cast<long long>(w.viewportYmax) - w.viewportYmin);
  // The scale maps the window span onto the viewport span, and tx puts windowXmin on viewportXmin.
  // With window 0..100 and viewport 0..199, sx is 1.99 and tx is 0, so world 50 maps to 99.5
  // before saturation.
  w.sx = vx / (w.windowXmax - w.windowXmin);
  w.tx = w.viewportXmin - w.windowXmin * w.sx;
  w.sy = vy / (w.windowYmax - w.windowYmin);
  w.ty = w.viewportYmin - w.windowYmin * w.sy;
}

void vekWorldActivate(VekCanvasRecord* record) { worldRecord = record; }

void vekWorldModeSwitch(int mode) {
  VekCanvasRecord* r = rec();
  // Repeated calls in the same mode are ignored, so the driver hears only real changes.
  if (!r || r->worldMode == mode) return;
  r->worldMode = mode;
  r->ops.coordinateModeChanged(mode);
}

void vekWindow(double xmin, double xmax, double ymin, double ymax) {
  VekCanvasRecord* r = rec();
  if (!r) return;
  VekWorld& w = r->world;
  w.windowXmin = xmin, w.windowXmax = xmax, w.windowYmin = ymin, w.windowYmax = ymax;
  // The scale is recomputed before the driver is told. Without a window slot the driver gets the
  // mode-changed notice instead.
  vekWorldUpdate(r);
  if (r->ops.worldWindow)
    r->ops.worldWindow(xmin, xmax, ymin, ymax);
  else
    tellTransformChanged(r);
}

void vekGetWindow(double* xmin, double* xmax, double* ymin, double* ymax) {
  const VekWorld& w = worldOrNeutral();
  if (xmin) *xmin = w.windowXmin;
  if (xmax) *xmax = w.windowXmax;
  if (ymin) *ymin = w.windowYmin;
  if (ymax) *ymax = w.windowYmax;
}

void vekViewport(int xmin, int xmax, int ymin, int ymax) {
  VekCanvasRecord* r = rec();
  if (!r) return;
  VekWorld& w = r->world;
  w.viewportXmin = xmin, w.viewportXmax = xmax, w.viewportYmin = ymin, w.viewportYmax = ymax;
  vekWorldUpdate(r);
  if (r->ops.worldViewport)
    r->ops.worldViewport(xmin, xmax, ymin, ymax);
  else
    tellTransformChanged(r);
}

void vekGetViewport(int* xmin, int* xmax, int* ymin, int* ymax) {
  const VekWorld& w = worldOrNeutral();
  if (xmin) *xmin = w.viewportXmin;
  if (xmax) *xmax = w.viewportXmax;
  if (ymin) *ymin = w.viewportYmin;
  if (ymax) *ymax = w.viewportYmax;
}

void vekWorldToCanvas(double wx, double wy, int* x, int* y) {
  const VekWorld& w = worldOrNeutral();
  // With the neutral world every point maps to 0.
  if (x) *x = vekSaturate(wx * w.sx + w.tx);
  if (y) *y = vekSaturate(wy * w.sy + w.ty);
}

void vekCanvasToWorld(int x, int y, double* wx, double* wy) {
  if (!rec()) {
    if (wx) *wx = 0;
    if (wy) *wy = 0;
    return;
  }
  const VekWorld& w = rec()->world;
  // The inverse of vekWorldToCanvas.
  if (wx) *wx = (x - w.tx) / w.sx;
  if (wy) *wy = (y - w.ty) / w.sy;
}

void vekWorldClipArea(double xmin, double xmax, double ymin, double ymax) {
  VekCanvasRecord* r = rec();
  if (!r) return;
  if (r->ops.worldClipArea) {
    vekWorldModeSwitch(1);
    // The driver may adjust the four bounds through the pointers. The record's clip rectangle is
    // then set in device pixels from the adjusted values.
    r->ops.worldClipArea(&xmin, &xmax, &ymin, &ymax);
    int x0, y0, x1, y1;
    if (!toCanvas(xmin, ymin, &x0, &y0) || !toCanvas(xmax, ymax, &x1, &y1)) return;
    y0 = vekDeviceY(r, y0);
    y1 = vekDeviceY(r, y1);
    // With Y inverted the device order flips, so a swap keeps clipYmin below clipYmax.
    if (r->invertY) std::swap(y0, y1);
    r->clipXmin = vekDeviceX(r, x0);
    r->clipXmax = vekDeviceX(r, x1);
    r->clipYmin = y0;
    r->clipYmax = y1;
    return;
  }
  int x0, y0, x1, y1;
  if (!toCanvas(xmin, ymin, &x0, &y0) || !toCanvas(xmax, ymax, &x1, &y1)) return;
  vekClipArea(x0, x1, y0, y1);
}

int vekWorldGetClipArea(double* xmin, double* xmax, double* ymin, double* ymax) {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  if (!rec()) {
    // Without a canvas vekCanvasToWorld writes zeros to every non-null output.
    vekCanvasToWorld(x0, y0, xmin, ymin);
    vekCanvasToWorld(x1, y1, xmax, ymax);
    return VEK_CLIP_OFF;
  }
  int mode = vekGetClipArea(&x0, &x1, &y0, &y1);
  vekCanvasToWorld(x0, y0, xmin, ymin);
  vekCanvasToWorld(x1, y1, xmax, ymax);
  return mode;
}

const double* vekWorldGetClipPoly(int* n) {
  VekCanvasRecord* r = rec();
  // *n gets the full count even when the points exceed the buffer and null is returned.
  if (n) *n = r ? r->clipPolyCountW : 0;
  if (!r || r->clipPolyCountW == 0 || r->clipPolyCountW > kClipPolyCopyMax) return nullptr;
  std::copy(r->clipPolyW.begin(), r->clipPolyW.begin() + 2 * r->clipPolyCountW, clipPolyCopy);
  return clipPolyCopy;
}

void vekWorldPixel(double x, double y, VekColor colour) {
  int px, py;
  if (toCanvas(x, y, &px, &py)) vekPixel(px, py, colour);
}

void vekWorldMark(double x, double y) {
  VekCanvasRecord* r = rec();
  if (!r) return;
  int px, py;
  if (!toCanvas(x, y, &px, &py)) return;
  if (r->ops.worldMark) {
    // With routed clipping the point is tested in device pixels against the rectangle and the
    // polygon before the driver gets the world coordinates.
    if (clipRoutedOn(r)) {
      int dx = vekDeviceX(r, px), dy = vekDeviceY(r, py);
      if (vekAreaTest(r) && !vekSimClipPointRect(dx, dy)) return;
      if (vekPolygonTest(r) && !vekSimClipPointPoly(dx, dy)) return;
    }
    vekWorldModeSwitch(1);
    r->ops.worldMark(x, y);
    return;
  }
  vekMark(px, py);
}

void vekWorldLine(double x1, double y1, double x2, double y2) {
  VekCanvasRecord* r = rec();
  if (!r) return;
  if (direct(r->ops.worldLine)) {
    r->ops.worldLine(x1, y1, x2, y2);
    return;
  }
  int a, b, c, d;
  if (toCanvas(x1, y1, &a, &b) && toCanvas(x2, y2, &c, &d)) vekLine(a, b, c, d);
}

void vekWorldVertex(double x, double y) {
  VekCanvasRecord* r = rec();
  if (!r) return;
  if (direct(r->ops.worldPoly)) {
    // On the direct path the vertex buffer is grown first and then holds world values, and
    // polyIsWorld marks it as such; otherwise the point is converted and goes through vekVertex.
    vekGrowVertices(&r->polyPointsW, &r->polyCapacityW, r->polyCount);
    r->polyPointsW[2 * r->polyCount] = x;
    r->polyPointsW[2 * r->polyCount + 1] = y;
    ++r->polyCount;
    r->polyIsWorld = 1;
    return;
  }
  int px, py;
  if (toCanvas(x, y, &px, &py)) vekVertex(px, py);
}

void vekWorldRect(double xmin, double xmax, double ymin, double ymax) {
  VekCanvasRecord* r = rec();
  if (!r) return;
  if (direct(r->ops.worldRect)) {
    r->ops.worldRect(xmin, xmax, ymin, ymax);
    return;
  }
  int a, b, c, d;
  // The two corners are reordered into vekRect's xmin, xmax, ymin, ymax arguments.
  if (toCanvas(xmin, ymin, &a, &b) && toCanvas(xmax, ymax, &c, &d)) vekRect(a, c, b, d);
}

void vekWorldBox(double xmin, double xmax, double ymin, double ymax) {
  VekCanvasRecord* r = rec();
  if (!r) return;
  // A hollow interior draws only the outline, through vekWorldRect and whatever slot it takes.
  if (r->interiorStyle == VEK_INTERIOR_HOLLOW) {
    vekWorldRect(xmin, xmax, ymin, ymax);
    return;
  }
  if (direct(r->ops.worldBox)) {
    r->ops.worldBox(xmin, xmax, ymin, ymax);
    return;
  }
  int a, b, c, d;
  if (toCanvas(xmin, ymin, &a, &b) && toCanvas(xmax, ymax, &c, &d)) vekBox(a, c, b, d);
}

void vekWorldArc(double xc, double yc, double w, double h, double angle1, double angle2) {
  VekCanvasRecord* r = rec();
  if (!r) return;
  if (direct(r->ops.worldArc)) {
    r->ops.worldArc(xc, yc, w, h, angle1, angle2);
    return;
  }
  int x, y, pw, ph;
  if (!toCanvas(xc, yc, &x, &y) || !lengthX(w, &pw) || !lengthY(h, &ph)) return;
  // A size that rounds to zero pixels in either direction draws nothing.
  if (pw == 0 || ph == 0) return;
  vekArc(x, y, pw, ph, angle1, angle2);
}

void vekWorldSector(double xc, double yc, double w, double h, double angle1, double angle2) {
  VekCanvasRecord* r = rec();
  if (!r) return;
  if (r->interiorStyle == VEK_INTERIOR_HOLLOW) {
    vekWorldArc(xc, yc, w, h, angle1, angle2);
    return;
  }
  if (direct(r->ops.worldSector)) {
    r->ops.worldSector(xc, yc, w, h, angle1, angle2);
    return;
  }
  int x, y, pw, ph;
  if (!toCanvas(xc, yc, &x, &y) || !lengthX(w, &pw) || !lengthY(h, &ph)) return;
  if (pw == 0 || ph == 0) return;
  vekSector(x, y, pw, ph, angle1, angle2);
}

void vekWorldText(double x, double y, const char* text) {
  VekCanvasRecord* r = rec();
  if (!r) return;
  // The text slot is bypassed only under simulated area clipping in area mode; polygon clipping
  // still uses the slot.
  bool areaRouted = (r->simulateMode & VEK_SIM_CLIP_AREA) && r->clipMode == VEK_CLIP_AREA;
  if (r->ops.worldText && !areaRouted) {
    vekWorldModeSwitch(1);
    r->ops.worldText(x, y, text);
    return;
  }
  int px, py;
  if (toCanvas(x, y, &px, &py)) vekText(px, py, text);
}

void vekWorldTextBox(double x, double y, const char* text, double* xmin, double* xmax,
                     double* ymin, double* ymax) {
  int px, py, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  if (!rec()) {
    vekCanvasToWorld(x0, y0, xmin, ymin);
    vekCanvasToWorld(x1, y1, xmax, ymax);
    return;
  }
  // A NaN position returns without writing the outputs.
  if (!toCanvas(x, y, &px, &py)) return;
  vekTextBox(px, py, text, &x0, &x1, &y0, &y1);
  vekCanvasToWorld(x0, y0, xmin, ymin);
  vekCanvasToWorld(x1, y1, xmax, ymax);
}

void vekWorldFontMetrics(double* maxWidth, double* height, double* ascent, double* descent) {
  int mw = 0, h = 0, a = 0, d = 0;
  if (rec()) vekFontMetrics(&mw, &h, &a, &d);
  // Each metric is converted as a positive world length, and each is 0 without a canvas.
  if (maxWidth) *maxWidth = worldLengthX(mw);
  if (height) *height = worldLengthY(h);
  if (ascent) *ascent = worldLengthY(a);
  if (descent) *descent = worldLengthY(d);
}

void vekWorldTextSize(const char* text, double* width, double* height) {
  int tw = 0, th = 0;
  if (rec()) vekTextSize(text, &tw, &th);
  if (width) *width = worldLengthX(tw);
  if (height) *height = worldLengthY(th);
}

namespace {

// Position as a point, size as lengths; false for NaN.
bool imagePlace(double x, double y, double w, double h, int* px, int* py, int* pw, int* ph) {
  // Evaluation stops at the first NaN, so the later outputs may be left unwritten.
  return toCanvas(x, y, px, py) && lengthX(w, pw) && lengthY(h, ph);
}

}  // namespace

void vekWorldPutImageRectRgb(int iw, int ih, const unsigned char* r, const unsigned char* g,
                             const unsigned char* b, double x, double y, double w, double h,
                             int xmin, int xmax, int ymin, int ymax) {
  int px, py, pw, ph;
  if (imagePlace(x, y, w, h, &px, &py, &pw, &ph))
    vekPutImageRectRgb(iw, ih, r, g, b, px, py, pw, ph, xmin, xmax, ymin, ymax);
}

void vekWorldPutImageRectRgba(int iw, int ih, const unsigned char* r, const unsigned char* g,
                              const unsigned char* b, const unsigned char* a, double x, double y,
                              double w, double h, int xmin, int xmax, int ymin, int ymax) {
  int px, py, pw, ph;
  if (imagePlace(x, y, w, h, &px, &py, &pw, &ph))
    vekPutImageRectRgba(iw, ih, r, g, b, a, px, py, pw, ph, xmin, xmax, ymin, ymax);
}

void vekWorldPutImageRectMap(int iw, int ih, const unsigned char* index, const VekColor* colours,
                             double x, double y, double w, double h, int xmin, int xmax, int ymin,
                             int ymax) {
  int px, py, pw, ph;
  if (imagePlace(x, y, w, h, &px, &py, &pw, &ph))
    vekPutImageRectMap(iw, ih, index, colours, px, py, pw, ph, xmin, xmax, ymin, ymax);
}

void vekWorldPutServerImageRect(VekServerImage* image, double x, double y, int xmin, int xmax,
                                int ymin, int ymax) {
  int px, py;
  if (toCanvas(x, y, &px, &py)) vekPutServerImageRect(image, px, py, xmin, xmax, ymin, ymax);
}

void vekWorldPutImage(VekImage* image, double x, double y, double w, double h) {
  int px, py, pw, ph;
  if (imagePlace(x, y, w, h, &px, &py, &pw, &ph)) vekPutImage(image, px, py, pw, ph);
}

namespace {

double mmSetter(int VekCanvasRecord::*field, int (*VekCanvasOps::*slot)(int), double mm) {
  VekCanvasRecord* r = rec();
  if (!r) return 0.0;
  // The field and the driver slot are chosen through member pointers, and xRes is taken as pixels
  // per millimetre. With xRes 4, 0.6 mm gives trunc(2.4) = 2 pixels; the minimum is 1.
  double previous = r->*field / r->xRes;
  if (mm == -1.0 || !isNumber(mm)) return previous;
  int pixels = std::max(1, vekSaturate(std::trunc(mm * r->xRes)));
  // The stored value is what the driver slot returns, not the requested pixel count.
  r->*field = (r->ops.*slot)(pixels);
  return previous;
}

}  // namespace

double vekWorldLineWidth(double mm) {
  return mmSetter(&VekCanvasRecord::lineWidth, &VekCanvasOps::lineWidth, mm);
}
double vekWorldMarkSize(double mm) {
  return mmSetter(&VekCanvasRecord::markSize, &VekCanvasOps::markSize, mm);
}

void vekWorldFont(int typeface, int style, double size) {
  if (!rec() || !isNumber(size)) return;
  // A NaN size is ignored; the size is truncated to whole points.
  vekFont(typeface, style, vekSaturate(std::trunc(size * kPointsPerMm)));
}

void vekWorldGetFont(int* typeface, int* style, double* size) {
  int points = 0;
  if (!rec()) {
    if (typeface) *typeface = 0;
    if (style) *style = 0;
    if (size) *size = 0;
    return;
  }
  vekGetFont(typeface, style, &points);
  if (!size) return;
  // A negative value is taken as a size in pixels: it is negated and converted through
  // vekPixelToMm.
  if (points >= 0) {
    *size = points / kPointsPerMm;
  } else {
    double mm = 0;
    vekPixelToMm(vekSaturate(-static_cast<long long>(points)), 0, &mm, nullptr);
    *size = mm;
  }
}

void vekWorldPattern(int w, int h, const VekColor* colours, double widthMm, double heightMm) {
  enlarged(w, h, colours, widthMm, heightMm, vekPattern);
}

void vekWorldStipple(int w, int h, const unsigned char* mask, double widthMm, double heightMm) {
  enlarged(w, h, mask, widthMm, heightMm, vekStipple);
}

// Passes straight to vekActivate and returns its result.
int vekWorldActivateCanvas(VekCanvas canvas) { return vekActivate(canvas); }
